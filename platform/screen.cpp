// The curses screen: start and end, colours, the paint layer, the notice of
// a terminal too small, the cursor, resizes, and the console for the shell.
#include "platform/screen.h"

#include "platform/palette.h"
#include "platform/wn.h"
#include "terminal_parts.h"

#include <algorithm>
#include <array>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include <langinfo.h>
#include <panel.h>
#include <sys/ioctl.h>
#include <term.h>
#include <termios.h>
#include <unistd.h>

namespace platform {

using namespace terminal_parts;

namespace {

constexpr int screen_rows = 25;
constexpr int screen_columns = 80;
// The fewest lines that show the form: one of its blank rows is then left
// out, the one just above its bottom frame, below the message row.
constexpr int fewest_rows = 24;
constexpr int row_left_out = 23;
// The screen behind the form, as a PC shows it before the form opens: light
// grey on black. The form's opening effect grows over it.
constexpr int backdrop_attribute = palette::backdrop;
SCREEN* the_screen = nullptr;
bool unicode = false;
terminal_cursor cursor;
bool cursor_shown = false;
std::vector<wn_window*> windows;

// The direct-paint layer and the notice shown while the terminal is too small.
WINDOW* paint_window = nullptr;
PANEL* paint_panel = nullptr;
WINDOW* notice_window = nullptr;
PANEL* notice_panel = nullptr;
int paint_attribute = -1;
// What the notice says Esc does, as the caller last set it.
constexpr const char* default_esc_hint = "Esc quits";
std::string esc_hint = default_esc_hint;
volatile sig_atomic_t resize_pending = 0;
// PC colour numbers run black, blue, green, cyan, red, magenta, brown, grey;
// curses numbers red and blue (and cyan and brown) the other way round.
constexpr std::array<short, 8> curses_colour = {
    COLOR_BLACK, COLOR_BLUE, COLOR_GREEN, COLOR_CYAN, COLOR_RED, COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE,
};
std::array<short, 128> pair_for_colours{}; // indexed by the attribute without blink
short next_pair = 1;

struct colour_pair {
    short foreground;
    short background;
};
constexpr colour_pair normal_colours = {COLOR_BLACK, COLOR_WHITE}; // colour pair 0

std::string* attribute_sink = nullptr;

int sink_byte(int byte)
{
    attribute_sink->push_back(static_cast<char>(byte));
    return byte;
}

// Whatever colours and attributes the terminal was left in (by a child, or
// by a stop), sets those curses believes it has set: going from bold back to
// normal makes curses send all of them.
void resend_attributes()
{
    std::string bytes;
    attribute_sink = &bytes;
    vid_puts(A_BOLD, 0, nullptr, sink_byte);
    vid_puts(A_NORMAL, 0, nullptr, sink_byte);
    attribute_sink = nullptr;
    write_all(bytes);
}

void fill_window(WINDOW* window, attr_t attribute)
{
    wbkgdset(window, ' ' | attribute);
    werase(window);
}

void place_full_screen(WINDOW*& window, PANEL*& panel)
{
    WINDOW* fresh = newwin(LINES, COLS, 0, 0);
    if (panel == nullptr)
        panel = new_panel(fresh);
    else {
        replace_panel(panel, fresh);
        delwin(window);
    }
    window = fresh;
}

void draw_notice()
{
    place_full_screen(notice_window, notice_panel);
    fill_window(notice_window, A_NORMAL);
    mvwprintw(notice_window, 0, 0, "Tallora needs at least 80x24; this terminal is %dx%d.", COLS, LINES);
    mvwprintw(notice_window, 1, 0, "Enlarge it. %s.", esc_hint.c_str());
    top_panel(notice_panel);
}

// The panel curses keeps for stdscr under all others. Curses frees it only
// in its own leak-checking builds, and not with the screen.
PANEL* stdscr_panel()
{
    WINDOW* window = newwin(1, 1, 0, 0);
    if (window == nullptr)
        return nullptr;
    PANEL* probe = new_panel(window);
    PANEL* ground = probe;
    while (ground != nullptr && ground->below != nullptr)
        ground = ground->below;
    del_panel(probe);
    delwin(window);
    return ground == probe ? nullptr : ground;
}

void update_notice()
{
    if (terminal_fits()) {
        if (notice_panel != nullptr)
            hide_panel(notice_panel);
    } else {
        draw_notice();
        show_panel(notice_panel);
    }
}

// Rebuilds the windows for the terminal's new size and shows or hides the
// "too small" notice.
void redraw_for_new_size()
{
    for (wn_window* window : windows)
        wn_rebuild(window);
    if (paint_panel != nullptr) {
        place_full_screen(paint_window, paint_panel);
        fill_window(paint_window, terminal_attribute(paint_attribute));
    }
    update_notice();
    terminal_repaint();
    terminal_flush();
}

} // namespace

namespace terminal_parts {

volatile sig_atomic_t in_console = 0;
volatile sig_atomic_t resumed = 0;
extern "C" void on_resize_signal(int)
{
    resize_pending = 1;
    wake();
}

// Plain text in the attribute of the last paint, for the console.
std::string console_colours()
{
    const int pc_attribute = paint_attribute < 0 ? 0x07 : paint_attribute;
    std::string bytes;
    add_capability(bytes, "sgr0");
    if (has_colors()) {
        add_capability(bytes, "setaf", curses_colour[static_cast<std::size_t>(pc_attribute & 0x07)]);
        add_capability(bytes, "setab", curses_colour[static_cast<std::size_t>((pc_attribute >> 4) & 0x07)]);
    }
    return bytes;
}

} // namespace terminal_parts

bool terminal_start(std::string& error)
{
    if (!isatty(STDIN_FILENO)) {
        error = "standard input is not a terminal";
        return false;
    }
    if (!isatty(STDOUT_FILENO)) {
        error = "standard output is not a terminal";
        return false;
    }
    const char* term = std::getenv("TERM");
    if (term == nullptr || *term == '\0') {
        error = "the TERM environment variable is not set";
        return false;
    }
    int status = 0;
    if (setupterm(term, STDOUT_FILENO, &status) != OK) {
        error = status == 0 ? std::string("unknown terminal type '") + term + "'"
                            : std::string("no terminal description found for '") + term + "'";
        return false;
    }
    const bool addressable = has_capability("cup");
    del_curterm(cur_term);
    if (!addressable) {
        error = std::string("terminal type '") + term +
                "' cannot place the cursor; a full-screen terminal is needed";
        return false;
    }
    std::setlocale(LC_ALL, "");
    unicode = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;

    have_user_modes = tcgetattr(STDIN_FILENO, &user_modes) == 0;
    open_wake_pipe();
    install_signal_handlers();
    const signals_held held;

    // The first mode entered, before curses enters the alternate screen.
    write_all(save_alt_sends_escape);
    the_screen = newterm(nullptr, stdout, stdin);
    if (the_screen == nullptr) {
        write_all(restore_alt_sends_escape);
        if (have_user_modes)
            set_terminal_modes(user_modes, false);
        remove_signal_handlers();
        close_wake_pipe();
        error = std::string("unknown terminal type '") + term + "'";
        return false;
    }
    set_term(the_screen);
    prepare_cursor_bytes();
    prepare_mode_bytes();
    modes_entered = 1;

    cbreak(); // Ctrl+C keeps its usual meaning
    noecho();
    nonl(); // Enter must arrive as CR, not be turned into LF
    intrflush(stdscr, FALSE);
    typeahead(-1); // keys are read here, not by curses; never cut a repaint short
    if (has_colors()) {
        start_color();
        // Black on light grey, the colours of the form's interior and its
        // clock, become the terminal's normal colours: curses then needs no
        // colour changes to redraw the clock, and the waiting form sends
        // about 15 bytes a second instead of about 45.
        assume_default_colors(normal_colours.foreground, normal_colours.background);
    }
    curs_set(0);
    cursor_shown = false;
    tcgetattr(STDIN_FILENO, &program_modes);

    paint_window = nullptr;
    paint_panel = nullptr;
    paint_attribute = -1;
    fill_window(stdscr, terminal_attribute(backdrop_attribute));
    update_notice();
    terminal_flush();
    return true;
}

void terminal_stop()
{
    if (the_screen == nullptr)
        return;
    {
        const signals_held held;
        terminal_flush();
        leave_modes();
        // Window memory goes with the screen, panels not; curses writes
        // nothing more, as it was never asked to leave.
        terminal_drop_paint();
        if (notice_panel != nullptr)
            del_panel(notice_panel);
        PANEL* ground = stdscr_panel();
        delscreen(the_screen);
        std::free(ground);
        the_screen = nullptr;
        in_console = 0;
        paint_window = notice_window = nullptr;
        paint_panel = notice_panel = nullptr;
        windows.clear();
        pair_for_colours.fill(0);
        next_pair = 1;
        remove_signal_handlers();
    }
    close_wake_pipe();
}

bool terminal_unicode() { return unicode; }

int terminal_width(char32_t character)
{
    if (character < 0x80)
        return 1;
    if (!unicode)
        return 0;
    const int width = ::wcwidth(static_cast<wchar_t>(character));
    return width < 0 ? 0 : width;
}

attr_t terminal_attribute(int pc_attribute)
{
    const int foreground = pc_attribute & 0x07;
    const int background = (pc_attribute >> 4) & 0x07;
    const bool bright = (pc_attribute & 0x08) != 0;
    attr_t extra = (pc_attribute & 0x80) ? A_BLINK : A_NORMAL;
    if (pc_attribute & wn_underline)
        extra |= A_UNDERLINE;
    if (!has_colors()) {
        // Light backgrounds read as reverse video on a monochrome terminal.
        if (background >= 4 || background == 3)
            extra |= A_REVERSE;
        return extra | (bright ? A_BOLD : A_NORMAL);
    }
    short fg = curses_colour[static_cast<std::size_t>(foreground)];
    if (bright) {
        if (COLORS >= 16)
            fg = static_cast<short>(fg + 8);
        else
            extra |= A_BOLD;
    }
    const std::size_t index = static_cast<std::size_t>(pc_attribute & 0x7F);
    if (fg == normal_colours.foreground &&
        curses_colour[static_cast<std::size_t>(background)] == normal_colours.background)
        return extra;
    if (pair_for_colours[index] == 0 && next_pair < COLOR_PAIRS) {
        init_pair(next_pair, fg, curses_colour[static_cast<std::size_t>(background)]);
        pair_for_colours[index] = next_pair++;
    }
    return COLOR_PAIR(pair_for_colours[index]) | extra;
}

terminal_cursor terminal_get_cursor() { return cursor; }

void terminal_set_cursor(terminal_cursor wanted) { cursor = wanted; }

void terminal_flush()
{
    // While the console is up the screen is the child's.
    if (the_screen == nullptr || in_console)
        return;
    // The notice stays above windows opened while the terminal is too small.
    if (notice_panel != nullptr && !terminal_fits())
        top_panel(notice_panel);
    update_panels();
    const int cursor_row = terminal_row(cursor.row);
    const bool show = cursor.visible && terminal_fits() && cursor_row >= 0;
    if (show != cursor_shown) {
        write_all(show ? show_cursor_bytes : hide_cursor_bytes);
        cursor_shown = show;
    }
    if (show)
        setsyx(cursor_row, terminal_pc_place().left + cursor.column);
    doupdate();
}

void terminal_repaint()
{
    if (the_screen != nullptr)
        clearok(curscr, TRUE);
}

bool terminal_fits() { return LINES >= fewest_rows && COLS >= screen_columns; }

pc_screen_place terminal_pc_place()
{
    pc_screen_place place;
    place.left = std::max(0, (COLS - screen_columns) / 2);
    if (LINES >= screen_rows)
        place.top = (LINES - screen_rows) / 2;
    else
        place.left_out_row = row_left_out;
    return place;
}

int terminal_row(int row)
{
    const pc_screen_place place = terminal_pc_place();
    if (row == place.left_out_row)
        return -1;
    return place.top + (place.left_out_row >= 0 && row > place.left_out_row ? row - 1 : row);
}

void set_too_small_esc_hint(const char* hint)
{
    esc_hint = hint != nullptr ? hint : default_esc_hint;
    if (the_screen != nullptr && !in_console && !terminal_fits()) {
        update_notice();
        terminal_flush();
    }
}

void terminal_paint_screen(int pc_attribute)
{
    paint_attribute = pc_attribute;
    if (paint_panel == nullptr)
        place_full_screen(paint_window, paint_panel);
    fill_window(paint_window, terminal_attribute(pc_attribute));
    show_panel(paint_panel);
    terminal_flush();
}

void terminal_drop_paint()
{
    if (paint_panel != nullptr) {
        del_panel(paint_panel);
        delwin(paint_window);
        paint_panel = nullptr;
        paint_window = nullptr;
    }
}

void terminal_enter_console()
{
    if (in_console)
        return;
    terminal_flush();
    std::string bytes = console_colours() + show_cursor_bytes;
    add_capability(bytes, "cup", cursor.row, cursor.column);
    write_all(bytes);
    const signals_held held;
    in_console = 1;
    if (have_user_modes)
        set_terminal_modes(user_modes, false);
}

void terminal_console_write(const std::string& text)
{
    terminal_enter_console();
    write_all(text);
}

bool terminal_in_console() { return in_console != 0; }

void terminal_console_keys(bool one_by_one)
{
    if (!in_console || !have_user_modes)
        return;
    struct termios modes = user_modes;
    if (one_by_one) {
        modes.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
        modes.c_cc[VMIN] = 1;
        modes.c_cc[VTIME] = 0;
    }
    set_terminal_modes(modes, false);
}

void terminal_leave_console()
{
    if (!in_console)
        return;
    {
        const signals_held held;
        set_terminal_modes(program_modes, false);
        in_console = 0;
    }
    resend_attributes();
    cursor_shown = true; // as the console left it
    terminal_drop_paint();
    // The terminal may have been resized while the child had it.
    resize_pending = 1;
    terminal_catch_up();
}

void terminal_add_window(wn_window* window) { windows.push_back(window); }

void terminal_remove_window(wn_window* window)
{
    windows.erase(std::remove(windows.begin(), windows.end(), window), windows.end());
}

void terminal_catch_up()
{
    drain_wake();
    if (the_screen == nullptr || in_console)
        return;
    if (resumed) {
        resumed = 0;
        resize_pending = 1;
        resend_attributes();
        cursor_shown = false; // as the return from the stop left it
    }
    if (!resize_pending)
        return;
    resize_pending = 0;
    struct winsize size {};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0 &&
        (size.ws_row != LINES || size.ws_col != COLS))
        resize_term(size.ws_row, size.ws_col);
    redraw_for_new_size();
}

} // namespace platform
