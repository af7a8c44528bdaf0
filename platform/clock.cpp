#include "platform/clock.h"

#include <ctime>

clock_reading read_clock()
{
    // One reading for both, so that the date and the time always agree,
    // also across midnight.
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    localtime_r(&now, &local);
    clock_reading reading {};
    std::strftime(reading.time, sizeof reading.time, "%H:%M:%S", &local);
    std::strftime(reading.date, sizeof reading.date, "%m/%d/%y", &local);
    return reading;
}
