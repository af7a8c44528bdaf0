// Text as the form's rows show it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace options {

// The most columns that the message row shows whole: centred on a line of
// 80, a text of n columns starts at (80 - n) / 2 and must end by the 76th
// column, where the line is cut.
constexpr std::size_t message_row_capacity = 73;

// What is written on the form's message row for `text`, 76 columns: the
// text, as io::screen_text shows it, centred on an 80-column line of blanks and cut after the 76th
// column. A wide character that the cut would halve becomes a blank, so
// nothing reaches the frame; every column of the row is written, so nothing
// of an earlier message stays.
std::string message_line(std::string_view text);

// A row of `width` columns that shows `text` from its first column, as
// screen_text shows it, cut where it is wider and filled with blanks where
// it is narrower. A wide character that the cut would halve becomes a blank.
std::string form_row_text(std::string_view text, std::size_t width);

} // namespace options
