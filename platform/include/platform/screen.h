// The screen outside the windows: the hardware cursor, and the plain console
// that a child program such as the shell writes on.
#pragma once

namespace platform {

// Shows the hardware cursor at screen row, column.
void set_cursor(int row, int column);

// Clears the whole screen to blanks in the PC attribute, over every window.
// wn_restore of a snapshot taken before puts the windows back.
void clear_screen(int attribute);

// Writes text in line mode from the cursor on, in the attribute of the last
// clear_screen; "\n" starts a new line.
void console_write(const char* text);

// Waits for one key in line mode and takes it, without echo.
void console_wait_key();

// What the notice shown while the terminal is too small for the form says
// Esc does now, as a sentence without its full stop, such as "Esc cancels
// printing". Until set, and after nullptr, "Esc quits". A notice on the
// screen changes at once.
void set_too_small_esc_hint(const char* hint);

} // namespace platform
