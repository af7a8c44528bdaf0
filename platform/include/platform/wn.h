// A small text-window kit over curses panels. Coordinates are those of an
// 80x25 PC text screen; text operations take interior coordinates (row 0,
// column 0 is the first cell inside the frame). Attributes are PC text
// attribute bytes: background in the high nibble, foreground in the low.
// Operations answer 1 for success and 0 for failure; handles are null on
// failure.
#pragma once

namespace platform {

struct wn_window;
using wn_handle = wn_window*;

// Added to a PC attribute: the text is underlined, as a character struck
// over underscores is on paper.
constexpr int wn_underline = 0x100;

// Added to the display page passed to wn_create: the window grows from the
// centre of its rectangle before the frame is drawn.
constexpr int wn_explode = 800;

int wn_startup();
// Why wn_startup failed (not a terminal, an unknown terminal type, ...).
const char* wn_startup_error();
wn_handle wn_create(int page, int row, int column, int width, int height, int attribute, int frame_attribute);
int wn_title(wn_handle window, const char* text);
int wn_puts(wn_handle window, int row, int column, const char* text);
int wn_putsa(wn_handle window, int row, int column, const char* text, int attribute);
int wn_putca(wn_handle window, int row, int column, char character, int attribute);
int wn_close(wn_handle window);
wn_handle wn_snapshot(int page, int row, int column, int width, int height);
int wn_restore(wn_handle snapshot);
int wn_shutdown();

} // namespace platform
