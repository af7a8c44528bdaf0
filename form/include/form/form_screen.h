// The options form on the screen: frame, title, labels, values, clock and
// message line.
#pragma once

#include "options/settings.h"
#include "platform/wn.h"

#include <cstdint>

namespace form {

// Opens the form's window and draws the title, the instruction and the
// labels; the window is the form's until close_options_form().
void open_options_form();
void close_options_form();

// Shows the eight values, puts the cursor on the current field's value and
// returns once a key is waiting (without taking it), keeping the date and
// time current meanwhile.
void show_fields_and_wait(const options::worksheet_options& values, std::int8_t current_field);

// Brings the date and time up to date, also while another window lies over
// the form.
void refresh_clock();

// Writes `text` centred on the message row, replacing what was there.
void show_message(const char* text);

} // namespace form
