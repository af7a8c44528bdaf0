// Every time limit of the program: the printer's, the form's Esc grace and
// the web server's. Read once at start-up, from TALLORA_TIME_LIMITS.
#pragma once

#include "printing/time_limits.h"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace run {

// How long `tallora serve` waits on its clients and on CUPS's queue list.
// A print waits on CUPS as long as the printing limits say.
struct serve_time_limits {
    using ms = std::chrono::milliseconds;
    ms queues_every{3000}; // between two asks for the CUPS server's queues
    ms queues{2000};       // connecting to CUPS, then its answer, when asking for the queues
    ms print_grace{1000};  // once the server stops, a print waiting on CUPS this long is given up
    ms idle{10000};        // a connection that sends nothing (whole seconds, at least one)
    ms request{10000};     // to receive one request, headers and body
    ms drain{30000};       // once the server stops, for the requests it has received

    friend bool operator==(const serve_time_limits&, const serve_time_limits&) = default;
};

struct time_limits {
    printing::time_limits printing;
    // After Esc gave a print job up, how long the form takes a key as one
    // more meant for the job (a second Esc, the user making sure) and drops
    // it, rather than acting on it.
    std::chrono::milliseconds esc_grace{600};
    // `tallora serve`'s.
    serve_time_limits serve;

    friend bool operator==(const time_limits&, const time_limits&) = default;
};

// Reads TALLORA_TIME_LIMITS, which is meant for tests: a comma-separated
// list of NAME=VALUE, NAME one of printer, cups, esc, queues_every, queues,
// print_grace, idle, request and drain (each at most once), VALUE a whole
// number followed by "ms" or "s". Names left out keep their
// defaults; an empty text changes nothing. Nothing when the text is not of
// that form.
std::optional<time_limits> parse_time_limits(std::string_view text);

// The names parse_time_limits takes, for messages: "printer, cups, ... or drain".
std::string time_limit_names();

} // namespace run
