// Checks that the program left the terminal as it found it, shared by the
// tests that end the program in different ways.
#pragma once

#include "terminal_session.h"

#include <string>
#include <string_view>

namespace tallora_e2e {

// How often `part` occurs in `text`.
std::size_t count(const std::string& text, const std::string& part);
// Bytes with ESC and other control bytes spelt out, for messages.
std::string escaped(std::string_view bytes);

// Each mode the output enters (alternate screen, keypad, Alt sending ESC)
// is left exactly once, after it was entered, in the reverse order of
// entering.
void expect_modes_left_once_in_reverse_order(const std::string& output);
// After the alternate screen is left, only the leaving of modes entered
// before it follows.
void expect_nothing_after_leaving(const std::string& output);
// The main screen with the cursor showing; text written now has the
// terminal's default colours and no attributes.
void expect_terminal_defaults(e2e::terminal_session& t);

} // namespace tallora_e2e
