#pragma once

namespace platform {

// The local time as "HH:MM:SS" and date as "MM/DD/YY", read at one moment.
struct clock_reading {
    char time[9];
    char date[9];
};

clock_reading read_clock();

} // namespace platform
