/*
 * Measures a stall from the first wait without progress, tells the watch once when patience runs
 * out, and turns its refusal into a cancellation that lasts until start_job.
 */
#include "waiter.h"

#include <thread>

#include <poll.h>

namespace printing {

bool stall_watch::wait(int fd, short events, std::chrono::milliseconds pause, std::chrono::milliseconds, bool)
{
    if (fd < 0) {
        std::this_thread::sleep_for(pause);
        return true;
    }
    // Ready, timed out or interrupted: the result of poll is not looked at, as the wait goes on in
    // each case.
    struct pollfd ready {
        fd, events, 0
    };
    ::poll(&ready, 1, static_cast<int>(pause.count()));
    return true;
}

void waiter::start_job()
{
    stalled_ = false;
    told_ = false;
    cancelled_ = false;
}

bool waiter::ask(std::chrono::milliseconds stalled, int fd, short events, std::chrono::milliseconds pause)
{
    if (cancelled_)
        return false;
    stall_watch& watch = watch_ != nullptr ? *watch_ : plain_;
    // With a patience of 5 s, waits at 0 s and 4 s stay silent, the one at 6 s tells, and told_
    // silences later ones until progress.
    if (!told_ && stalled >= patience_) {
        told_ = true;
        watch.printer_stalled();
    }
    if (!watch.wait(fd, events, pause, stalled, told_))
        cancelled_ = true;
    return !cancelled_;
}

bool waiter::wait(int fd, short events, std::chrono::milliseconds pause)
{
    const auto now = std::chrono::steady_clock::now();
    if (!stalled_) {
        stalled_ = true;
        since_ = now;
    }
    return ask(std::chrono::duration_cast<std::chrono::milliseconds>(now - since_), fd, events, pause);
}

void waiter::progress()
{
    if (stalled_ && watch_ != nullptr)
        watch_->printer_ready();
    stalled_ = false;
    told_ = false;
}

} // namespace printing
