// Text as the form's rows show it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace options {

// One character of a text as a terminal shows it: its UTF-8 bytes and the
// columns they take (two for a wide character), or "?" in one column for a
// character that takes no column of its own or changes how the text around
// it shows (a control, a bidi control, a zero-width character, a combining
// mark, a byte that is not UTF-8; see io::char_width). What shows is then
// exactly what is there, and nothing can move the cursor or change the
// terminal.
struct screen_character {
    std::string text;
    std::size_t columns = 1;
};

std::vector<screen_character> screen_characters(std::string_view text);

// `text` with those characters as "?": the form and `tallora print`'s lines
// on standard error name things by the same rule.
std::string screen_text(std::string_view text);

// The terminal columns that screen_text(text) takes.
std::size_t screen_columns(std::string_view text);

// The most columns that the message row shows whole: centred on a line of
// 80, a text of n columns starts at (80 - n) / 2 and must end by the 76th
// column, where the line is cut.
constexpr std::size_t message_row_capacity = 73;

// What is written on the form's message row for `text`, 76 columns: the
// text centred on an 80-column line of blanks and cut after the 76th
// column. A wide character that the cut would halve becomes a blank, so
// nothing reaches the frame; every column of the row is written, so nothing
// of an earlier message stays.
std::string message_line(std::string_view text);

// A row of `width` columns that shows `text` from its first column, as
// screen_text shows it, cut where it is wider and filled with blanks where
// it is narrower. A wide character that the cut would halve becomes a blank.
std::string form_row_text(std::string_view text, std::size_t width);

} // namespace options
