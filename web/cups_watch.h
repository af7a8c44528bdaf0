// The CUPS queues as last known, asked for on a thread of its own so that
// no request ever waits on the CUPS server. Internal to the web face.
#pragma once

#include "printing/cups_queues.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace web {

class cups_watch {
public:
    // Asks at once, then `every` after each answer (or silence); each ask
    // gives up after `limit`.
    cups_watch(std::chrono::milliseconds every, std::chrono::milliseconds limit);
    ~cups_watch();
    cups_watch(const cups_watch&) = delete;
    cups_watch& operator=(const cups_watch&) = delete;

    struct snapshot {
        bool asked = false; // an ask has ended, with an answer or without
        // The last answer, its server_answers false when the last ask got none.
        printing::cups_queue_list list;
    };
    snapshot last() const;

private:
    void run();

    std::chrono::milliseconds every_;
    std::chrono::milliseconds limit_;
    mutable std::mutex lock_;
    std::condition_variable wake_;
    bool stop_ = false;
    snapshot last_;
    std::thread thread_;
};

} // namespace web
