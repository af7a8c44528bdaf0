// Reaching the CUPS server, the same way for every exchange with it.
// Internal to the printing layer.
#pragma once

#include <memory>
#include <string>

#include <cups/cups.h>

namespace printing {

// Long enough for a server on another machine, short enough that F10 does
// not seem to hang when it is unreachable.
inline constexpr int connect_timeout_ms = 5000;
// How often a silent server is checked on: the time limit and the user. A
// submission the user gave up ends on its own within this much.
inline constexpr double check_interval_s = 0.1;

struct close_http {
    void operator()(http_t* http) const { httpClose(http); }
};
using http_connection = std::unique_ptr<http_t, close_http>;

// Connects to the server the user's settings name (CUPS_SERVER, client.conf,
// the local one); `cancel`, when given and set, gives connecting up, and so
// does `limit_ms`. Null when no server answers.
inline http_connection connect_to_cups(int* cancel = nullptr, int limit_ms = connect_timeout_ms)
{
    return http_connection(
        httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, limit_ms, cancel));
}

// The server as messages name it: "host:port", or the path of a local socket.
inline std::string server_name()
{
    const std::string host = cupsServer();
    if (!host.empty() && host.front() == '/')
        return host;
    return host + ":" + std::to_string(ippPort());
}

} // namespace printing
