// Text as the form's rows show it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The characters of `text` as the form shows them, one string each: a
// printable character as its UTF-8 bytes, anything else (a control
// character, a byte that is not UTF-8) as "?", so that nothing can move the
// cursor or change the terminal.
std::vector<std::string> screen_characters(std::string_view text);

// The longest text that the message row shows whole: centred on a line of
// 80, a text of n characters starts at (80 - n) / 2 and must end by the
// 76th position, where the line is cut.
constexpr std::size_t message_row_capacity = 73;

// The 76 characters written on the form's message row for `text`: the text
// centred on an 80-character line of blanks, cut after the 76th character.
// Characters are counted as screen_characters gives them.
std::string message_line(std::string_view text);
