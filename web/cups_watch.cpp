#include "cups_watch.h"

#include <csignal>

namespace web {

cups_watch::cups_watch(std::chrono::milliseconds every, std::chrono::milliseconds limit)
    : every_(every), limit_(limit), thread_([this] { run(); })
{
}

cups_watch::~cups_watch()
{
    {
        const std::lock_guard guard(lock_);
        stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

cups_watch::snapshot cups_watch::last() const
{
    const std::lock_guard guard(lock_);
    return last_;
}

void cups_watch::run()
{
    // The signals that end the server are the main thread's.
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);
    std::unique_lock guard(lock_);
    while (!stop_) {
        guard.unlock();
        printing::cups_queue_list list = printing::cups_queues(limit_);
        guard.lock();
        last_.asked = true;
        // A server that stops answering keeps its queues as last known, so
        // that a print to one of them is tried and says what CUPS did.
        if (list.server_answers) {
            last_.list = std::move(list);
        } else {
            last_.list.server_answers = false;
            last_.list.server = std::move(list.server);
        }
        wake_.wait_for(guard, every_, [this] { return stop_; });
    }
}

} // namespace web
