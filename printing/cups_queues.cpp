#include "printing/cups_queues.h"

#include "cups_connection.h"
#include "printing/cups.h"

#include <algorithm>
#include <chrono>
#include <memory>

#include <cups/cups.h>

namespace printing {
namespace {

using clock_type = std::chrono::steady_clock;

struct exchange_clock {
    clock_type::time_point began;
    std::chrono::milliseconds limit;
};

int keep_waiting(http_t*, void* data)
{
    const auto* exchange = static_cast<const exchange_clock*>(data);
    return clock_type::now() - exchange->began < exchange->limit ? 1 : 0;
}

} // namespace

cups_queue_list cups_queues(std::chrono::milliseconds exchange_limit)
{
    cups_queue_list list;
    list.server = server_name();
    const http_connection http = connect_to_cups();
    if (!http)
        return list;
    exchange_clock exchange{clock_type::now(), exchange_limit};
    httpSetTimeout(http.get(), check_interval_s, keep_waiting, &exchange);
    cups_dest_t* dests = nullptr;
    const int count = cupsGetDests2(http.get(), &dests);
    list.server_answers = cupsLastError() < IPP_STATUS_REDIRECTION_OTHER_SITE;
    std::string server_default;
    for (int i = 0; i < count; ++i) {
        // An instance ("Laser/duplex") is a set of saved options, not a queue.
        if (dests[i].instance != nullptr)
            continue;
        list.queues.emplace_back(dests[i].name);
        if (dests[i].is_default)
            server_default = dests[i].name;
    }
    cupsFreeDests(count, dests);
    const std::string user = user_default_destination();
    const bool user_known = std::find(list.queues.begin(), list.queues.end(), user) != list.queues.end();
    list.default_queue = !user.empty() ? (user_known ? user : std::string()) : server_default;
    return list;
}

} // namespace printing
