// The options form on the screen: frame, title, labels, values, clock and
// message line.
#pragma once

#include "platform/wn.h"

#include <cstdint>

extern wn_handle main_window;

// Opens the form's window and draws the title, the instruction and the labels.
void open_options_form();

// Shows the eight values, puts the cursor on the current field's value and
// returns once a key is waiting (without taking it), keeping the date and
// time current meanwhile.
void show_fields_and_wait(std::int8_t current_field);

// Writes `text` centred on the message row, replacing what was there.
void show_message(const char* text);
