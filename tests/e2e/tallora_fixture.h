// Starting the real program in a terminal and the facts of its form that the
// end-to-end tests share.
#pragma once

#include "terminal_session.h"
#include "test_support/files.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tallora_e2e {

inline constexpr std::string_view prompt = "Press F10 to print or Esc to exit";
inline constexpr std::string_view title = " Tallora ";
inline constexpr int value_col = 27;
inline constexpr int message_row = 22;
inline constexpr char default_values[] = "+122YYYY";

// The PC attributes of the form's frame and of its inside.
inline constexpr int frame_colours = 0x17;
inline constexpr int interior_colours = 0x70;

// The preview F2 opens lies over the form: its status row below the frame's
// top, its help row on the form's message row. The preview tests show the
// sheets of this seed.
inline constexpr int preview_status_row = 3;
inline constexpr int preview_help_row = 22;
inline constexpr std::uint32_t preview_seed = 1812433253;

// Screen row of field k (1 to 8): the value sits on the field's label line.
constexpr int field_row(int k) { return 2 * k + 4; }
inline e2e::position field_cursor(int k) { return {field_row(k), value_col}; }

// What a terminal sends for one key: a named key or a character, either with
// modifiers.
struct key {
    VTermKey named = VTERM_KEY_NONE;
    char32_t ch = 0;
    VTermModifier mod = VTERM_MOD_NONE;
    const char* name = "";
};

inline constexpr key k_tab{VTERM_KEY_TAB, 0, VTERM_MOD_NONE, "Tab"};
inline constexpr key k_shift_tab{VTERM_KEY_TAB, 0, VTERM_MOD_SHIFT, "Shift+Tab"};
inline constexpr key k_enter{VTERM_KEY_ENTER, 0, VTERM_MOD_NONE, "Enter"};
inline constexpr key k_up{VTERM_KEY_UP, 0, VTERM_MOD_NONE, "Up"};
inline constexpr key k_down{VTERM_KEY_DOWN, 0, VTERM_MOD_NONE, "Down"};
inline constexpr key k_left{VTERM_KEY_LEFT, 0, VTERM_MOD_NONE, "Left"};
inline constexpr key k_right{VTERM_KEY_RIGHT, 0, VTERM_MOD_NONE, "Right"};
inline constexpr key k_home{VTERM_KEY_HOME, 0, VTERM_MOD_NONE, "Home"};
inline constexpr key k_end{VTERM_KEY_END, 0, VTERM_MOD_NONE, "End"};
inline constexpr key k_esc{VTERM_KEY_ESCAPE, 0, VTERM_MOD_NONE, "Esc"};
inline constexpr key k_backspace{VTERM_KEY_BACKSPACE, 0, VTERM_MOD_NONE, "Backspace"};
inline constexpr key k_f1{static_cast<VTermKey>(VTERM_KEY_FUNCTION(1)), 0, VTERM_MOD_NONE, "F1"};
inline constexpr key k_f2{static_cast<VTermKey>(VTERM_KEY_FUNCTION(2)), 0, VTERM_MOD_NONE, "F2"};
inline constexpr key k_f9{static_cast<VTermKey>(VTERM_KEY_FUNCTION(9)), 0, VTERM_MOD_NONE, "F9"};
inline constexpr key k_f10{static_cast<VTermKey>(VTERM_KEY_FUNCTION(10)), 0, VTERM_MOD_NONE, "F10"};
inline constexpr key k_page_down{VTERM_KEY_PAGEDOWN, 0, VTERM_MOD_NONE, "PgDn"};
inline constexpr key k_page_up{VTERM_KEY_PAGEUP, 0, VTERM_MOD_NONE, "PgUp"};
inline constexpr key k_alt_d{VTERM_KEY_NONE, U'd', VTERM_MOD_ALT, "Alt+D"};
constexpr key ch(char32_t c) { return key{VTERM_KEY_NONE, c, VTERM_MOD_NONE, "character"}; }

void press(e2e::terminal_session& t, const key& k);

struct start_options {
    // Arguments after the program's name.
    std::vector<std::string> args;
    int rows = 25;
    int cols = 80;
    // Local time "YYYY-MM-DD hh:mm:ss" at which the program's clock stands
    // still; empty for the real clock.
    std::string frozen_time;
    std::string shell = "/bin/sh";
    // Text written to the terminal before the program starts.
    std::string text_before;
    // Started with SIGHUP ignored, as under nohup.
    bool hangup_ignored = false;
    std::string term = "xterm-256color";
    // Extra environment, such as the printer.
    std::vector<std::pair<std::string, std::string>> env;
};

std::unique_ptr<e2e::terminal_session> start_tallora(const start_options& options = {});

// The form as it stands once drawn: title, prompt, clock and values, with
// the cursor on field `field`.
// `message` is what the message row must show, the prompt unless a job or a
// refused key left another.
bool form_shown(const e2e::screen_image& s, int field = 1, std::string_view message = prompt);
bool form_shown(const e2e::terminal_session& t, int field = 1, std::string_view message = prompt);
bool wait_for_form(e2e::terminal_session& t, int field = 1, std::string_view message = prompt);

// The message row, screen columns 2 to 77, as showing `text` must leave it:
// the text centred in a line of 80 blanks, the line cut to 76 characters.
std::string message_line(std::string_view text);
bool message_shown(const e2e::screen_image& s, std::string_view text);
bool message_shown(const e2e::terminal_session& t, std::string_view text);

// The eight values in screen order.
std::string values(const e2e::screen_image& s);
std::string values(const e2e::terminal_session& t);

using test_support::temp_dir;

} // namespace tallora_e2e
