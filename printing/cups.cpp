#include "printing/cups.h"

#include "cups_connection.h"
#include "io/path.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

#include <cups/cups.h>
#include <unistd.h>

namespace printing {
namespace {

using clock_type = std::chrono::steady_clock;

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

// The Default line of an lpoptions file: "Default NAME[/INSTANCE] options".
std::string default_in(const std::string& path)
{
    std::ifstream file(path);
    std::string line;
    while (std::getline(file, line)) {
        std::istringstream words(line);
        std::string keyword;
        std::string name;
        if (words >> keyword >> name && (keyword == "Default" || keyword == "default"))
            return name.substr(0, name.find('/'));
    }
    return {};
}

// One exchange with the server at a time: when it began, and what ended it.
struct exchange_watch {
    cups_cancel* cancel = nullptr;
    std::chrono::milliseconds limit;
    clock_type::time_point began;
    bool timed_out = false;
    bool cancelled = false;

    void begin()
    {
        began = clock_type::now();
        timed_out = cancelled = false;
    }
};

// libcups asks, each time the server has been silent for a while, whether
// to go on waiting.
int keep_waiting_for_server(http_t*, void* data)
{
    auto* exchange = static_cast<exchange_watch*>(data);
    if (exchange->timed_out || exchange->cancelled)
        return 0;
    const auto waited =
        std::chrono::duration_cast<std::chrono::milliseconds>(clock_type::now() - exchange->began);
    if (waited >= exchange->limit) {
        exchange->timed_out = true;
        return 0;
    }
    if (exchange->cancel != nullptr && exchange->cancel->requested()) {
        exchange->cancelled = true;
        return 0;
    }
    return 1;
}

// What became of an exchange that failed: the user or the clock ended it,
// the server broke off, or it gave an answer of its own.
cups_submission::result failure_of(const exchange_watch& exchange, cups_submission::result otherwise)
{
    using result = cups_submission::result;
    if (exchange.cancelled)
        return result::cancelled;
    if (exchange.timed_out)
        return result::not_responding;
    switch (cupsLastError()) {
    case IPP_STATUS_ERROR_SERVICE_UNAVAILABLE:
    case IPP_STATUS_ERROR_INTERNAL: return result::not_responding;
    default: return otherwise;
    }
}

// Whether the server has the printer `name`, or a default printer when
// `name` is empty; cupsLastError() says why not.
bool server_knows(http_t* http, const std::string& name)
{
    ipp_t* request = ippNewRequest(name.empty() ? IPP_OP_CUPS_GET_DEFAULT : IPP_OP_GET_PRINTER_ATTRIBUTES);
    if (!name.empty()) {
        char uri[HTTP_MAX_URI];
        httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0, "/printers/%s",
                         name.c_str());
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
    }
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr,
                 "printer-name");
    ippDelete(cupsDoRequest(http, request, "/"));
    return cupsLastError() < IPP_STATUS_REDIRECTION_OTHER_SITE;
}

} // namespace

std::string user_default_destination()
{
    for (const char* variable : {"LPDEST", "PRINTER"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0' && std::string(value) != "lp")
            return value;
    }
    if (const char* home = std::getenv("HOME")) {
        const std::string name = default_in(io::join_path(home, ".cups/lpoptions"));
        if (!name.empty())
            return name;
    }
    const char* server_root = std::getenv("CUPS_SERVERROOT");
    return default_in(io::join_path(server_root != nullptr ? server_root : "/etc/cups", "lpoptions"));
}

bool cups_cancel::request()
{
    int was = running;
    if (!state_.compare_exchange_strong(was, given_up))
        return was == given_up;
    // libcups reads this as a plain int while it connects; the store is one
    // aligned word, and the state above is what every later check reads.
    std::atomic_ref<int>(for_connect_).store(1);
    return true;
}

bool cups_cancel::settle()
{
    int was = running;
    return state_.compare_exchange_strong(was, settled) || was == settled;
}

cups_submission submit_to_cups(const std::string& queue, int pdf, std::chrono::milliseconds exchange_limit,
                               cups_cancel* cancel, const cups_job_settings& job)
{
    using result = cups_submission::result;
    cups_submission submission;
    submission.queue = queue;
    submission.server = server_name();
    const http_connection http = connect_to_cups(cancel != nullptr ? cancel->for_connect() : nullptr);
    if (!http) {
        submission.outcome = cancel != nullptr && cancel->requested() ? result::cancelled : result::no_server;
        return submission;
    }
    exchange_watch exchange;
    exchange.cancel = cancel;
    exchange.limit = exchange_limit;
    httpSetTimeout(http.get(), check_interval_s, keep_waiting_for_server, &exchange);

    const auto fail = [&](result outcome) {
        submission.outcome = failure_of(exchange, outcome);
        submission.reason = last_cups_error();
        return submission;
    };

    // A question of our own first, answered or given up under the watch:
    // libcups looks a missing destination up at length, out of our reach.
    exchange.begin();
    const std::string named = queue.empty() ? user_default_destination() : queue;
    if (!server_knows(http.get(), named)) {
        submission.queue = named;
        return fail(named.empty() ? result::no_default : result::no_printer);
    }
    exchange.begin();
    const std::unique_ptr<cups_dest_t, free_dest> dest(
        cupsGetNamedDest(http.get(), named.empty() ? nullptr : named.c_str(), nullptr));
    if (!dest) {
        submission.queue = named;
        return fail(named.empty() ? result::no_default : result::no_printer);
    }
    submission.queue = dest->name;

    const char* name = dest->name;
    // The destination's saved options, with the job's own over them.
    cups_option_t* options = nullptr;
    int option_count = 0;
    for (int i = 0; i < dest->num_options; ++i)
        option_count = cupsAddOption(dest->options[i].name, dest->options[i].value, option_count, &options);
    if (job.two_sided)
        option_count = cupsAddOption(CUPS_SIDES, CUPS_SIDES_TWO_SIDED_PORTRAIT, option_count, &options);
    exchange.begin();
    const int job_id = cupsCreateJob(http.get(), name, job.title, option_count, options);
    cupsFreeOptions(option_count, options);
    if (job_id <= 0)
        return fail(result::refused);
    exchange.begin();
    if (cupsStartDocument(http.get(), name, job_id, job.title, CUPS_FORMAT_PDF, 1) != HTTP_STATUS_CONTINUE) {
        fail(result::refused);
        cupsCancelJob2(http.get(), name, job_id, 0);
        return submission;
    }
    // Written in pieces, so that a refusal part way is noticed early.
    std::vector<char> piece(64 * 1024);
    bool sent = true;
    for (off_t at = 0; sent;) {
        const ssize_t n = ::pread(pdf, piece.data(), piece.size(), at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            sent = n == 0;
            break;
        }
        at += n;
        sent = cupsWriteRequestData(http.get(), piece.data(), static_cast<std::size_t>(n)) ==
               HTTP_STATUS_CONTINUE;
    }
    // Finishing reads the server's answer, which explains a failed write.
    const ipp_status_t status = cupsFinishDocument(http.get(), name);
    if (!sent || status >= IPP_STATUS_REDIRECTION_OTHER_SITE) {
        fail(result::refused);
        cupsCancelJob2(http.get(), name, job_id, 0);
        return submission;
    }
    if (cancel != nullptr && !cancel->settle()) {
        // The user gave the job up as the server took it: the server is
        // asked to drop it, in as long as it stays responsive.
        exchange.begin();
        cupsCancelJob2(http.get(), name, job_id, 0);
        submission.outcome = result::cancelled;
        return submission;
    }
    submission.outcome = result::queued;
    submission.job_id = job_id;
    return submission;
}

} // namespace printing
