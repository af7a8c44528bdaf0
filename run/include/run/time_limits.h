// The time limits of a run: the printer's, and the form's Esc grace.
#pragma once

#include "printing/time_limits.h"

#include <chrono>
#include <optional>
#include <string_view>

namespace run {

struct time_limits {
    printing::time_limits printing;
    // After Esc gave a print job up, how long the form takes a key as one
    // more meant for the job (a second Esc, the user making sure) and drops
    // it, rather than acting on it.
    std::chrono::milliseconds esc_grace{600};

    friend bool operator==(const time_limits&, const time_limits&) = default;
};

// Reads TALLORA_TIME_LIMITS, which is meant for tests: a comma-separated
// list of NAME=VALUE, NAME one of printer, cups and esc (each at most once),
// VALUE a whole number followed by "ms" or "s". Names left out keep their
// defaults; an empty text changes nothing. Nothing when the text is not of
// that form.
std::optional<time_limits> parse_time_limits(std::string_view text);

} // namespace run
