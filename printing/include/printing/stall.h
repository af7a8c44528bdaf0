// What a print job does while the printer takes nothing: a device that is
// not ready, a FIFO that nobody reads, a CUPS server that does not answer.
#pragma once

#include <chrono>

namespace printing {

class stall_watch {
public:
    virtual ~stall_watch() = default;

    // Waits until `fd` is ready for the poll `events`, or at most `pause`
    // (only the pause when `fd` is negative), and answers false when the
    // job is to be given up. `stalled` is how long the printer has taken
    // nothing so far.
    virtual bool keep_waiting(int fd, short events, std::chrono::milliseconds pause,
                              std::chrono::milliseconds stalled) = 0;

    // The printer takes bytes again after a stall.
    virtual void printer_ready() {}
};

} // namespace printing
