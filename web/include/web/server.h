// `tallora serve`: the page and the sheets over HTTP, on libmicrohttpd.
#pragma once

#include "run/time_limits.h"

#include <string>
#include <vector>

namespace web {

struct server_settings {
    std::string listen = "127.0.0.1:8631"; // ADDRESS:PORT; port 0 takes a free one
    std::string printers;                  // --printers; empty for the CUPS default queue
    std::vector<std::string> allow_hosts;  // --allow-host, each a name the server answers to
    std::string token_secret_file;         // --token-secret-file
    std::string environment_secret;        // TALLORA_TOKEN_SECRET, when no file is given
    // How much the clients may hold at once.
    int prints_at_once = 4; // more are refused with 503
    unsigned connections = 1000;
    unsigned connections_per_address = 400;
};

// Serves until SIGINT or SIGTERM, then takes no new connection, answers
// the requests it has received (print jobs that wait on CUPS are given up)
// and ends; a second signal ends it at once. Prints the address to open on
// standard output and one line per request on standard error. Answers the
// exit status: 0 after a clean end, 1 when it cannot start (the reason on
// standard error), 2 for a wrong setting. `limits`: how long it waits on
// its clients and on CUPS (serve), and a print on CUPS (printing).
int serve(const server_settings& settings, const run::time_limits& limits = {});

} // namespace web
