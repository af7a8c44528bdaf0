#include "printing/cups.h"

#include <memory>

#include <cups/cups.h>

namespace printing {
namespace {

// Long enough for a server on another machine, short enough that F10 does
// not seem to hang when it is unreachable.
constexpr int connect_timeout_ms = 5000;
// How long one request may wait for the server before the job is abandoned.
constexpr double request_timeout_s = 30.0;

struct close_http {
    void operator()(http_t* http) const { httpClose(http); }
};
struct free_dest {
    void operator()(cups_dest_t* dest) const { cupsFreeDests(1, dest); }
};

// CUPS's own error text, without the full stop it ends some messages with.
std::string last_cups_error()
{
    std::string text = cupsLastErrorString() != nullptr ? cupsLastErrorString() : "";
    if (!text.empty() && text.back() == '.')
        text.pop_back();
    return text;
}

} // namespace

cups_submission submit_to_cups(const std::string& queue, std::string_view pdf)
{
    cups_submission submission;
    submission.queue = queue;
    submission.server = cupsServer();
    const std::unique_ptr<http_t, close_http> http(httpConnect2(
        cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, connect_timeout_ms, nullptr));
    if (!http) {
        submission.outcome = cups_submission::result::no_server;
        return submission;
    }
    httpSetTimeout(http.get(), request_timeout_s, nullptr, nullptr);

    const std::unique_ptr<cups_dest_t, free_dest> dest(
        cupsGetNamedDest(http.get(), queue.empty() ? nullptr : queue.c_str(), nullptr));
    if (!dest) {
        submission.outcome = cups_submission::result::no_printer;
        submission.reason = last_cups_error();
        return submission;
    }
    submission.queue = dest->name;

    const char* name = dest->name;
    const int job_id = cupsCreateJob(http.get(), name, cups_job_title, dest->num_options, dest->options);
    submission.outcome = cups_submission::result::refused;
    if (job_id <= 0) {
        submission.reason = last_cups_error();
        return submission;
    }
    if (cupsStartDocument(http.get(), name, job_id, cups_job_title, CUPS_FORMAT_PDF, 1) !=
        HTTP_STATUS_CONTINUE) {
        submission.reason = last_cups_error();
        cupsCancelJob2(http.get(), name, job_id, 0);
        return submission;
    }
    // Written in pieces, so that a refusal part way is noticed early.
    constexpr std::size_t piece = 64 * 1024;
    bool sent = true;
    for (std::size_t at = 0; sent && at < pdf.size(); at += piece) {
        const std::string_view part = pdf.substr(at, piece);
        sent = cupsWriteRequestData(http.get(), part.data(), part.size()) == HTTP_STATUS_CONTINUE;
    }
    // Finishing reads the server's answer, which explains a failed write.
    const ipp_status_t status = cupsFinishDocument(http.get(), name);
    if (!sent || status >= IPP_STATUS_REDIRECTION_OTHER_SITE) {
        submission.reason = last_cups_error();
        cupsCancelJob2(http.get(), name, job_id, 0);
        return submission;
    }
    submission.outcome = cups_submission::result::queued;
    submission.job_id = job_id;
    return submission;
}

} // namespace printing
