// Print jobs handed to CUPS as PDF documents.
#pragma once

#include <atomic>
#include <chrono>
#include <string>

namespace printing {

// The job names CUPS shows in its queues: a job with worksheet pages, and
// an answer key printed as a job of its own.
inline constexpr const char* cups_job_title = "Tallora worksheets";
inline constexpr const char* cups_keys_job_title = "Tallora answer keys";

// What a job asks of the queue beside its document.
struct cups_job_settings {
    const char* title = cups_job_title;
    // Both sides of the paper, turned on the long edge (IPP's
    // sides=two-sided-long-edge), whatever the queue's own default.
    bool two_sided = false;
};

struct cups_submission {
    enum class result {
        queued,         // accepted as job `job_id` on `queue`
        no_server,      // no CUPS server answers at `server`
        no_default,     // the server has no default printer, and the user named none
        no_printer,     // there is no printer `queue`; `reason` is CUPS's text
        refused,        // the server did not take the job; `reason` says why
        not_responding, // the server stopped answering within an exchange
        cancelled,      // the user gave up waiting for the server
    };
    result outcome = result::no_server;
    std::string server; // "host:port", or the path of a local socket
    std::string queue;
    int job_id = 0;
    std::string reason;
};

// The destination the user named as their default, in the order CUPS reads
// them: LPDEST, PRINTER (unless it says "lp"), the Default line of
// ~/.cups/lpoptions, then of the system's lpoptions; empty when none.
std::string user_default_destination();

// Gives a submission up from another thread: connecting, and any exchange
// under way, end within a quarter of a second of request(). Whoever comes
// first decides: a submission that request() reaches before it is settled
// ends cancelled, and a job the server had already taken is cancelled
// there too; one settled first stands as it ended.
class cups_cancel {
public:
    // True when the submission is given up; false when it was settled first.
    bool request();
    bool requested() const { return state_.load() == given_up; }
    // What libcups's connect watches; it reads a plain int.
    int* for_connect() { return &for_connect_; }
    // The submitter's side: true when its outcome stands, false when
    // request() came first.
    bool settle();

private:
    enum : int { running, given_up, settled };
    std::atomic<int> state_{running};
    int for_connect_ = 0;
};

// Submits the PDF that the file `pdf` holds (read from its start) to the
// CUPS queue `queue`, or to the default destination (the user's, else the
// server's) when `queue` is empty, under the job's settings. The
// destination's saved options apply where the settings say nothing.
// Connecting gives up after a few seconds, and every exchange after
// `exchange_limit`; `cancel`, when given, gives up at once. It touches
// nothing but CUPS and `pdf`, so it may run on a thread of its own while
// the program waits for the user.
cups_submission submit_to_cups(const std::string& queue, int pdf, std::chrono::milliseconds exchange_limit,
                               cups_cancel* cancel = nullptr, const cups_job_settings& job = {});

} // namespace printing
