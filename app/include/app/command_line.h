// The program's arguments: the form (optionally with a seed), print jobs
// without the form, help and version. Parsing touches nothing: the caller
// acts on the result only when the whole line is good.
#pragma once

#include "options/settings.h"

#include <cstdint>
#include <optional>
#include <string>

enum class run_mode { form, print, help, version };

struct command_line {
    run_mode mode = run_mode::form;
    // The generator's state before the first job; none for a fresh one.
    std::optional<std::uint32_t> seed;
    // The form's defaults with what the arguments set.
    worksheet_options_t options;
    int count = 1;
    std::optional<std::string> printer; // --printer TARGET
    std::optional<std::string> output;  // -o FILE
};

struct parsed_command_line {
    command_line line;
    // Empty when the arguments are good; otherwise the one line saying what
    // is wrong, without the program's name ("--pages must be 1 to 9").
    std::string error;
};

parsed_command_line parse_command_line(int argc, const char* const* argv);

// What --help prints.
extern const char* const usage_text;

// The line that follows an error on standard error.
extern const char* const usage_hint;

// The largest --count.
inline constexpr int max_count = 999;
