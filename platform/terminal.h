// The one owner of the terminal: curses set-up and tear-down, colours, the
// hardware cursor, repainting, and leaving the screen to a child program.
// Internal to the platform layer.
#pragma once

#include <string>

#include <curses.h>

struct terminal_cursor {
    bool visible = false;
    int row = 0;
    int column = 0;
};

// Puts the terminal into full-screen mode. On failure restores everything
// and explains why in `error`.
bool terminal_start(std::string& error);
// Puts back the terminal's screen, cursor and modes of before the start.
void terminal_stop();

// The curses attribute (colour pair and video attributes) for a PC attribute byte.
attr_t terminal_attribute(int pc_attribute);
// Whether frames can be drawn with the Unicode double-line characters.
bool terminal_unicode();

terminal_cursor terminal_get_cursor();
void terminal_set_cursor(terminal_cursor cursor);

// Sends all pending changes and the cursor to the terminal.
void terminal_flush();
// Repaints every cell on the next flush, whatever curses believes is shown.
void terminal_repaint();

// Called when curses reports a resize: rebuilds the windows and shows or
// hides the "too small" notice. True when the screen now holds 80x25.
bool terminal_resized();
bool terminal_fits();

// The direct-paint layer that lies over every window: what the PC BIOS
// would have written straight into video memory.
void terminal_paint_screen(int pc_attribute);
void terminal_drop_paint();

// Leaves the screen to a plain line-mode console (for the shell), written in
// the attribute of the last paint, and back.
void terminal_enter_console();
void terminal_console_write(const std::string& text);
void terminal_leave_console();
// Reads one key in console mode, without echo.
void terminal_console_read_key();

// Windows register here so that a resize can rebuild them.
struct wn_window;
void terminal_add_window(wn_window* window);
void terminal_remove_window(wn_window* window);
void wn_rebuild(wn_window* window);

// The window from which keys are read (a pad, never refreshed by wgetch).
WINDOW* terminal_input();
