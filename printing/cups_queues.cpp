/*
 * Asks a CUPS server for its queue names and default queue, limiting how long a silent server can
 * hold the caller. Two requests run in turn on one connection, while a helper thread sleeps until
 * a shared deadline and shuts the socket down if they are unfinished. The calling thread then sets
 * the done flag, wakes the helper and joins it before choosing between the user's default and the
 * server's.
 */
#include "printing/cups_queues.h"

#include "cups_connection.h"
#include "printing/cups.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include <cups/cups.h>
#include <sys/socket.h>

namespace printing {
namespace {

using clock_type = std::chrono::steady_clock;

int keep_waiting(http_t*, void* data)
{
    const auto* until = static_cast<const clock_type::time_point*>(data);
    return clock_type::now() < *until ? 1 : 0;
}

} // namespace

cups_queue_list cups_queues(std::chrono::milliseconds limit)
{
    cups_queue_list list;
    list.server = server_name();
    const http_connection http = connect_to_cups(nullptr, static_cast<int>(limit.count()));
    if (!http)
        return list;
    // The deadline starts after connecting and covers both requests together: a limit of 2000 ms
    // allows about 2 s to connect and 2 s more for the answers.
    clock_type::time_point until = clock_type::now() + limit;
    const double interval = std::min(check_interval_s, std::chrono::duration<double>(limit).count());
    httpSetTimeout(http.get(), interval, keep_waiting, &until);
    // libcups waits a whole second for an answer before it asks the
    // callback: the connection is cut at the limit instead.
    std::mutex lock;
    std::condition_variable asked;
    bool done = false;
    std::thread cutoff([&] {
        std::unique_lock guard(lock);
        // The predicate catches a finish that comes before this wait starts. Shutdown ends a
        // blocked read but leaves the descriptor for the connection to close.
        if (!asked.wait_until(guard, until, [&] { return done; }))
            ::shutdown(httpGetFd(http.get()), SHUT_RDWR);
    });
    // The server's own printers and classes, asked on this connection alone
    // (cupsGetDests2 also browses the network, past any limit of ours).
    ipp_t* request = ippNewRequest(IPP_OP_CUPS_GET_PRINTERS);
    static const char* const wanted[] = {"printer-name"};
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 1, nullptr, wanted);
    ipp_t* printers = cupsDoRequest(http.get(), request, "/");
    list.server_answers = printers != nullptr && cupsLastError() < IPP_STATUS_REDIRECTION_OTHER_SITE;
    for (ipp_attribute_t* a = ippFindAttribute(printers, "printer-name", IPP_TAG_NAME); a != nullptr;
         a = ippFindNextAttribute(printers, "printer-name", IPP_TAG_NAME))
        list.queues.emplace_back(ippGetString(a, 0, nullptr));
    ippDelete(printers);
    std::string server_default;
    if (list.server_answers) {
        ipp_t* found = cupsDoRequest(http.get(), ippNewRequest(IPP_OP_CUPS_GET_DEFAULT), "/");
        if (ipp_attribute_t* name = ippFindAttribute(found, "printer-name", IPP_TAG_NAME))
            server_default = ippGetString(name, 0, nullptr);
        ippDelete(found);
    }
    {
        const std::lock_guard guard(lock);
        done = true;
    }
    asked.notify_one();
    // The helper holds references to locals here, so it must end before they are destroyed.
    cutoff.join();
    const std::string user = user_default_destination();
    const bool user_known = std::find(list.queues.begin(), list.queues.end(), user) != list.queues.end();
    // A user default that is not in the list gives an empty name, even when the server has a
    // default.
    list.default_queue = !user.empty() ? (user_known ? user : std::string()) : server_default;
    return list;
}

} // namespace printing
