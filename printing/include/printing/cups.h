// Print jobs handed to CUPS as PDF documents.
#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace printing {

// The job name CUPS shows in its queues.
inline constexpr const char* cups_job_title = "Tallora worksheets";

// How long one exchange with the server (finding the printer, creating the
// job, sending the document) may take before the job is given up.
inline constexpr std::chrono::seconds cups_exchange_limit{15};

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

// Asked now and then while the server keeps an exchange waiting, with how
// long it has waited so far; false gives the job up.
using server_wait = std::function<bool(std::chrono::milliseconds waited)>;

// Submits the PDF that the file `pdf` holds (read from its start) to the
// CUPS queue `queue`, or to the default destination (the user's, else the
// server's) when `queue` is empty. The destination's saved options apply.
// Connecting gives up after a few seconds, and every exchange after
// cups_exchange_limit; `keep_waiting`, when given, may give up sooner.
cups_submission submit_to_cups(const std::string& queue, int pdf, const server_wait& keep_waiting = {});

} // namespace printing
