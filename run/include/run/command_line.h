// The program's arguments: the form (optionally with a seed), print jobs
// without the form, the web page's server, help and version. Parsing touches nothing: the caller
// acts on the result only when the whole line is good.
#pragma once

#include "run/run.h"
#include "worksheet/sheet.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace run {

enum class run_mode { form, print, serve, help, version };

// `tallora serve`'s settings, as given; the server checks them.
struct serve_settings {
    std::string listen = "127.0.0.1:8631"; // --listen ADDRESS:PORT
    std::string printers;                  // --printers all|none|QUEUE,...; empty: the CUPS default
    std::vector<std::string> allow_hosts;  // --allow-host NAME, each time given
    std::string token_secret_file;         // --token-secret-file FILE
};

struct command_line {
    run_mode mode = run_mode::form;
    // The form's defaults with what the arguments set; its seed is given
    // only when `seed_given`, and its count is --count.
    worksheet::recipe recipe;
    bool seed_given = false;
    // --no-label: PDF pages without the label naming their sheet.
    bool labels = true;
    // --keys after|end|apart, --duplex: where the answer keys go, and
    // every sheet and key starting on the front of a leaf.
    keys_place keys = keys_place::after;
    bool duplex = false;
    // --title TEXT: the title above the problems; empty: the made one.
    std::string title;
    std::optional<std::string> printer; // --printer TARGET
    std::optional<std::string> output;  // -o FILE
    serve_settings serve;
};

struct parsed_command_line {
    command_line line;
    // Empty when the arguments are good; otherwise the one line saying what
    // is wrong, without the program's name ("--pages must be 1 to 9"). An
    // argument it repeats shows as io::screen_text shows it.
    std::string error;
    // When the error is about one option: the option as written ("--pages")
    // and the words that follow it ("must be 1 to 9"), so that a face that
    // names the option otherwise can say the same.
    std::string refused_option;
    std::string refusal;
};

parsed_command_line parse_command_line(int argc, const char* const* argv);

// What --help prints.
std::string usage_text();

// The line that follows an error on standard error.
extern const char* const usage_hint;

// The word of --keys for each place: "after", "end", "apart".
std::string_view keys_word(keys_place keys);

// The largest --count.
inline constexpr int max_count = 999;

} // namespace run
