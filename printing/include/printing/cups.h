// Print jobs handed to CUPS as PDF documents.
#pragma once

#include <string>
#include <string_view>

namespace printing {

// The job name CUPS shows in its queues.
inline constexpr const char* cups_job_title = "Tallora worksheets";

struct cups_submission {
    enum class result {
        queued,     // accepted as job `job_id` on `queue`
        no_server,  // no CUPS server answers at `server`
        no_printer, // the server knows no such queue, or has no default
        refused,    // the server did not take the job; `reason` says why
    };
    result outcome = result::no_server;
    std::string server;
    std::string queue;
    int job_id = 0;
    std::string reason;
};

// Submits `pdf` to the CUPS queue `queue`, or to the default destination
// (the user's lpoptions, LPDEST or PRINTER, else the server's default) when
// `queue` is empty. The destination's saved options apply. Connecting gives
// up after a few seconds, so an unreachable server cannot hold the program.
cups_submission submit_to_cups(const std::string& queue, std::string_view pdf);

} // namespace printing
