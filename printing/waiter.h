// The one wait of a print job on a printer that takes nothing: how long the
// printer has taken nothing, when the user is told, and whether the user
// gave the job up. Internal to the printing layer.
#pragma once

#include "printing/stall.h"

#include <chrono>

namespace printing {

class waiter {
public:
    // `patience`: how long the printer may take nothing before the watch
    // hears of it.
    explicit waiter(std::chrono::milliseconds patience) : patience_(patience) {}

    // Null: wait without a watch, for as long as it takes.
    void set_watch(stall_watch* watch) { watch_ = watch; }
    stall_watch* watch() const { return watch_; }

    // A new job: not stalled, not given up.
    void start_job();

    // The printer took nothing: waits until `fd` is ready for `events`, or
    // for `pause`. False once the job is given up.
    bool wait(int fd, short events, std::chrono::milliseconds pause);

    // The printer took bytes.
    void progress();

    bool cancelled() const { return cancelled_; }

private:
    bool ask(std::chrono::milliseconds stalled, int fd, short events, std::chrono::milliseconds pause);

    std::chrono::milliseconds patience_;
    stall_watch* watch_ = nullptr;
    stall_watch plain_;
    bool stalled_ = false;
    bool told_ = false;
    bool cancelled_ = false;
    std::chrono::steady_clock::time_point since_;
};

} // namespace printing
