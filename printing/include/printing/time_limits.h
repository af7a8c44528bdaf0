// How long a print job waits on things outside the program. Today's values
// are the defaults; tests pass short ones, so that none waits a real limit
// out.
#pragma once

#include <chrono>

namespace printing {

struct time_limits {
    // How long a printer may take nothing before the user is told.
    std::chrono::milliseconds printer_patience{2000};
    // How long one exchange with a CUPS server (finding the printer,
    // creating the job, sending the document, listing the queues) may take
    // before it is given up.
    std::chrono::milliseconds cups_exchange{15000};

    friend bool operator==(const time_limits&, const time_limits&) = default;
};

} // namespace printing
