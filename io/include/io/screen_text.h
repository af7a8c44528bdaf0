// Text as a terminal should show it when it may hold anything: a name the
// user typed, a path, a query, a reason from a library. Every face that
// repeats such text (the form's rows, standard error, the web server's
// refusals and log) shows it by this one rule.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace io {

// One character of a text as a terminal shows it: its UTF-8 bytes and the
// columns they take (two for a wide character), or "?" in one column for a
// character that takes no column of its own or changes how the text around
// it shows (a control, a bidi control, a zero-width character, a combining
// mark, a byte that is not UTF-8; see char_width). What shows is then
// exactly what is there, and nothing can move the cursor, end the line or
// change the terminal.
struct screen_character {
    std::string text;
    std::size_t columns = 1;
};

std::vector<screen_character> screen_characters(std::string_view text);

// `text` with those characters as "?": one line, nothing a terminal acts on.
// Showing shown text again changes nothing.
std::string screen_text(std::string_view text);

// The terminal columns that screen_text(text) takes.
std::size_t screen_columns(std::string_view text);

} // namespace io
