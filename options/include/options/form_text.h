#pragma once

#include <string>

// The 76 characters written on the form's message row for `text`: the text
// centred on an 80-character line of blanks, cut after the 76th character.
std::string message_line(const char* text);
