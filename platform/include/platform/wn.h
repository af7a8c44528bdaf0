// A small text-window kit over curses panels. Coordinates are those of an
// 80x25 PC text screen; text operations take interior coordinates (row 0,
// column 0 is the first cell inside the frame). Attributes are PC text
// attribute bytes: background in the high nibble, foreground in the low.
// Operations answer true when done and false when there was nothing to do
// it to (no window, a closed kit, text outside the window); handles are
// null on failure.
#pragma once

#include <string>

namespace platform {

struct wn_window;
using wn_handle = wn_window*;

// Added to a PC attribute: the text is underlined, as a character struck
// over underscores is on paper.
constexpr int wn_underline = 0x100;

// Added to the display page passed to wn_create: the window grows from the
// centre of its rectangle before the frame is drawn.
constexpr int wn_explode = 800;

// False, with why (not a terminal, an unknown terminal type, ...), when the
// terminal cannot show the kit's windows.
bool wn_startup(std::string& why);
wn_handle wn_create(int page, int row, int column, int width, int height, int attribute, int frame_attribute);
bool wn_title(wn_handle window, const char* text);
bool wn_puts(wn_handle window, int row, int column, const char* text);
bool wn_putsa(wn_handle window, int row, int column, const char* text, int attribute);
bool wn_putca(wn_handle window, int row, int column, char character, int attribute);
bool wn_close(wn_handle window);
wn_handle wn_snapshot(int page, int row, int column, int width, int height);
bool wn_restore(wn_handle snapshot);
bool wn_shutdown();

} // namespace platform
