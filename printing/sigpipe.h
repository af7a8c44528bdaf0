// A reader that goes away (a closed FIFO, a pipe whose reader ended) must
// give a write error with its reason, never end the program. Every write of
// the printing layer to a device, FIFO, pipe or socket happens under this
// guard. It blocks SIGPIPE for the thread, and takes back a SIGPIPE that
// the writes raised, so the program's own handling (and what a child
// program inherits) stays as it was. Internal to the printing layer.
#pragma once

#include <csignal>

namespace printing {

class sigpipe_guard {
public:
    sigpipe_guard();
    ~sigpipe_guard();
    sigpipe_guard(const sigpipe_guard&) = delete;
    sigpipe_guard& operator=(const sigpipe_guard&) = delete;

private:
    sigset_t old_mask_;
    bool was_pending_ = false;
};

} // namespace printing
