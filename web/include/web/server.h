// `tallora serve`: the page and the sheets over HTTP, on libmicrohttpd.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace web {

struct server_settings {
    std::string listen = "127.0.0.1:8631"; // ADDRESS:PORT; port 0 takes a free one
    std::string printers;                  // --printers; empty for the CUPS default queue
    std::vector<std::string> allow_hosts;  // --allow-host, each a name the server answers to
    std::string token_secret_file;         // --token-secret-file
    std::string environment_secret;        // TALLORA_TOKEN_SECRET, when no file is given
};

// How long the server waits on anything, and how much one client may hold.
// The program runs with these values; tests pass short ones.
struct serve_limits {
    using ms = std::chrono::milliseconds;
    ms cups_every{3000};    // between two asks for the CUPS server's queues
    ms cups_exchange{2000}; // connecting to CUPS, then its answer, when asking
    ms print_stall{15000};  // a print whose CUPS server takes nothing this long is given up
    ms print_grace{1000};   // once the server stops, a print waiting on CUPS this long is given up
    ms idle{10000};         // a connection that sends nothing (whole seconds, at least one)
    ms request{10000};      // to receive one request, headers and body
    ms drain{30000};        // once the server stops, for the requests it has received
    int prints_at_once = 4; // more are refused with 503
    unsigned connections = 1000;
    unsigned connections_per_address = 400;
};

// Serves until SIGINT or SIGTERM, then takes no new connection, answers
// the requests it has received (print jobs that wait on CUPS are given up)
// and ends; a second signal ends it at once. Prints the address to open on
// standard output and one line per request on standard error. Answers the
// exit status: 0 after a clean end, 1 when it cannot start (the reason on
// standard error), 2 for a wrong setting.
int serve(const server_settings& settings, const serve_limits& limits = {});

} // namespace web
