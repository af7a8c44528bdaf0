// The one owner of the terminal: curses set-up and tear-down, colours, the
// hardware cursor, repainting, and leaving the screen to the shell.
// Internal to the platform layer.
#pragma once

#include <string>

#include <curses.h>
#include <sys/types.h>

namespace platform {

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
// How many columns the terminal gives `character`: 1 or 2, 0 for one that
// has no width of its own (a combining mark, a format character) or that
// the terminal cannot show. Agrees with curses, which places characters by
// the same measure.
int terminal_width(char32_t character);

terminal_cursor terminal_get_cursor();
void terminal_set_cursor(terminal_cursor cursor);

// Sends all pending changes and the cursor to the terminal.
void terminal_flush();
// Repaints every cell on the next flush, whatever curses believes is shown.
void terminal_repaint();

// Whether the terminal can show the PC's screen: 80 columns and 25 lines,
// or 24, where one blank row of the PC's screen is left out.
bool terminal_fits();

// Where the PC's 80x25 screen stands on the terminal: centred on a larger
// one, and on a terminal of 24 lines without its row 23, a blank row of the
// form just above its bottom frame.
struct pc_screen_place {
    int top = 0;
    int left = 0;
    int left_out_row = -1; // the PC row not shown; -1 for none
};
pc_screen_place terminal_pc_place();

// The terminal row of PC row `row`, or -1 for the row left out.
int terminal_row(int row);

// The direct-paint layer that lies over every window: what the PC BIOS
// would have written straight into video memory.
void terminal_paint_screen(int pc_attribute);
void terminal_drop_paint();

// Leaves the screen to a plain line-mode console (for the shell), written in
// the attribute of the last paint, with the user's own terminal modes; and
// back, drawn for the terminal's size of that moment.
void terminal_enter_console();
void terminal_console_write(const std::string& text);
void terminal_leave_console();
bool terminal_in_console();
// In the console: take keys one at a time without echo (true), or go back
// to the user's own modes (false).
void terminal_console_keys(bool one_by_one);

// Windows register here so that a resize can rebuild them.
struct wn_window;
void terminal_add_window(wn_window* window);
void terminal_remove_window(wn_window* window);
void wn_rebuild(wn_window* window);

// Readable when a signal asks for attention (a resize, a child that ended):
// waits on the terminal include it, then call terminal_catch_up.
int terminal_wake_fd();
// Follows a resize, or a return from being stopped (Ctrl+Z), that came
// since the last call. Nothing happens while the console is up.
void terminal_catch_up();

// The terminal went away (hung up, closed): puts back what can still be put
// back and ends the program with a non-zero status.
[[noreturn]] void terminal_lost();

// While the shell runs, a request to end (SIGTERM, SIGHUP) waits until the
// shell's session has been ended.
void terminal_hold_endings(bool hold);
// Passes the bytes between the terminal and `master`, the pseudo-terminal of
// the session that the child `leader` leads (the shell's), until the leader
// ends. When the leader stops, or the program is asked to stop, the program
// stops too and gives the terminal back to the user; continued, it relays
// again and continues the leader. When the terminal is lost or a request to
// end comes meanwhile, hangs up every process of the session, kills what is
// left after a moment, and ends the program.
void terminal_relay_session(pid_t leader, int master);

} // namespace platform
