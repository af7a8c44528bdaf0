// What a print job does while the printer takes nothing: a device that is
// not ready, a FIFO that nobody reads, a CUPS server that does not answer.
// The printer keeps the time and decides when the user is told; a face
// (the form, the command line) says how it is told and how the user gives
// the job up.
#pragma once

#include <chrono>

namespace printing {

class stall_watch {
public:
    virtual ~stall_watch() = default;

    // Waits until `fd` is ready for the poll `events`, or at most `pause`
    // (only the pause when `fd` is negative), and answers false when the
    // user gives the job up. `stalled`: how long the printer has taken
    // nothing so far; `told`: printer_stalled() has been called for this
    // stall. The plain wait polls and never gives up.
    virtual bool wait(int fd, short events, std::chrono::milliseconds pause,
                      std::chrono::milliseconds stalled, bool told);

    // The printer has taken nothing for the printer's patience
    // (time_limits); called once a stall.
    virtual void printer_stalled() {}

    // The printer takes bytes again after printer_stalled().
    virtual void printer_ready() {}
};

} // namespace printing
