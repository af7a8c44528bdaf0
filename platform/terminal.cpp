#include "terminal.h"

#include "io/write_all.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <vector>

#include <langinfo.h>
#include <panel.h>
#include <term.h>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr int screen_rows = 25;
constexpr int screen_columns = 80;

SCREEN* the_screen = nullptr;
bool unicode = false;
WINDOW* input = nullptr;
terminal_cursor cursor;
bool cursor_shown = false;
std::vector<wn_window*> windows;

// The direct-paint layer and the notice shown while the terminal is too small.
WINDOW* paint_window = nullptr;
PANEL* paint_panel = nullptr;
WINDOW* notice_window = nullptr;
PANEL* notice_panel = nullptr;
int paint_attribute = -1;
bool in_console = false;

// Kept for the signal handler, which may use only async-signal-safe calls.
struct termios saved_modes;
bool have_saved_modes = false;
std::array<char, 256> restore_bytes{};
std::size_t restore_length = 0;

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

void append_restore(const char* capability)
{
    char* text = tigetstr(const_cast<char*>(capability));
    if (text == nullptr || text == reinterpret_cast<char*>(-1))
        return;
    std::size_t length = std::strlen(text);
    if (restore_length + length > restore_bytes.size())
        return;
    std::memcpy(restore_bytes.data() + restore_length, text, length);
    restore_length += length;
}

// Writes a terminfo string, with up to two parameters, straight to the terminal.
void put_capability(const char* capability, int first = 0, int second = 0)
{
    char* text = tigetstr(const_cast<char*>(capability));
    if (text == nullptr || text == reinterpret_cast<char*>(-1))
        return;
    const char* bytes = tiparm(text, first, second);
    if (bytes != nullptr)
        io::write_all(STDOUT_FILENO, bytes, std::strlen(bytes));
}

// Signals that end the program: the break keys, a request to stop, a lost
// terminal, and faults.
constexpr int fatal_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL};
constexpr int signal_slots = 65;
struct sigaction previous_actions[signal_slots];

// Ending by a signal leaves the terminal as it was found, then hands the
// signal to whoever had it before (the default action, or a sanitizer's
// report), which ends the program.
extern "C" void on_fatal_signal(int signal_number)
{
    if (the_screen != nullptr) {
        io::write_all(STDOUT_FILENO, restore_bytes.data(), restore_length);
        if (have_saved_modes)
            tcsetattr(STDIN_FILENO, TCSANOW, &saved_modes);
    }
    sigaction(signal_number, &previous_actions[signal_number], nullptr);
    raise(signal_number);
}

void on_terminate()
{
    terminal_stop();
    std::abort();
}

void install_signal_handlers()
{
    for (int signal_number : fatal_signals) {
        struct sigaction& previous = previous_actions[signal_number];
        sigaction(signal_number, nullptr, &previous);
        if (previous.sa_handler == SIG_IGN)
            continue; // keep what the parent asked for (nohup and the like)
        struct sigaction action {};
        action.sa_handler = on_fatal_signal;
        sigemptyset(&action.sa_mask);
        sigaction(signal_number, &action, nullptr);
    }
    std::set_terminate(on_terminate);
}

void remove_signal_handlers()
{
    for (int signal_number : fatal_signals) {
        struct sigaction current {};
        sigaction(signal_number, nullptr, &current);
        if (current.sa_handler == on_fatal_signal)
            sigaction(signal_number, &previous_actions[signal_number], nullptr);
    }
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
    mvwprintw(notice_window, 0, 0, "Tallora needs at least 80x25; this terminal is %dx%d.", COLS, LINES);
    mvwaddstr(notice_window, 1, 0, "Enlarge it, or press Esc to quit.");
    top_panel(notice_panel);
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

} // namespace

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
    const char* position_string = tigetstr(const_cast<char*>("cup"));
    const bool addressable = position_string != nullptr && position_string != reinterpret_cast<char*>(-1);
    del_curterm(cur_term);
    if (!addressable) {
        error = std::string("terminal type '") + term +
                "' cannot place the cursor; a full-screen terminal is needed";
        return false;
    }
    std::setlocale(LC_ALL, "");
    unicode = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;

    have_saved_modes = tcgetattr(STDIN_FILENO, &saved_modes) == 0;
    install_signal_handlers();
    the_screen = newterm(nullptr, stdout, stdin);
    if (the_screen == nullptr) {
        remove_signal_handlers();
        error = std::string("unknown terminal type '") + term + "'";
        return false;
    }
    set_term(the_screen);

    restore_length = 0;
    append_restore("sgr0");
    append_restore("cnorm");
    append_restore("rmkx");
    append_restore("rmcup");

    cbreak(); // Ctrl+C keeps its usual meaning
    noecho();
    nonl(); // Enter must arrive as CR, not be turned into LF
    set_escdelay(25);
    input = newpad(1, 1);
    keypad(input, TRUE);
    intrflush(input, FALSE);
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
    def_prog_mode();

    paint_window = nullptr;
    paint_panel = nullptr;
    paint_attribute = -1;
    update_notice();
    terminal_flush();
    return true;
}

void terminal_stop()
{
    if (the_screen == nullptr)
        return;
    curs_set(1);
    // curses returns the carriage after leaving the alternate screen, which
    // would lose the column of the cursor that leaving it just restored; so
    // leave it only once curses is done.
    char* leave_alternate = exit_ca_mode;
    exit_ca_mode = nullptr;
    endwin();
    exit_ca_mode = leave_alternate;
    put_capability("rmcup");
    // panel and window memory goes with the screen
    delscreen(the_screen);
    the_screen = nullptr;
    input = nullptr;
    paint_window = notice_window = nullptr;
    paint_panel = notice_panel = nullptr;
    windows.clear();
    pair_for_colours.fill(0);
    next_pair = 1;
    remove_signal_handlers();
    std::fflush(stdout);
}

bool terminal_unicode() { return unicode; }

attr_t terminal_attribute(int pc_attribute)
{
    const int foreground = pc_attribute & 0x07;
    const int background = (pc_attribute >> 4) & 0x07;
    const bool bright = (pc_attribute & 0x08) != 0;
    attr_t extra = (pc_attribute & 0x80) ? A_BLINK : A_NORMAL;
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
    if (the_screen == nullptr)
        return;
    // The notice stays above windows opened while the terminal is too small.
    if (notice_panel != nullptr && !terminal_fits())
        top_panel(notice_panel);
    update_panels();
    const bool show = cursor.visible && terminal_fits();
    if (show != cursor_shown) {
        curs_set(show ? 1 : 0);
        cursor_shown = show;
    }
    if (show)
        setsyx(cursor.row, cursor.column);
    doupdate();
}

void terminal_repaint()
{
    if (the_screen != nullptr)
        clearok(curscr, TRUE);
}

bool terminal_fits() { return LINES >= screen_rows && COLS >= screen_columns; }

bool terminal_resized()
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
    return terminal_fits();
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
    in_console = true;
    const int pc_attribute = paint_attribute < 0 ? 0x07 : paint_attribute;
    terminal_flush();
    // Leave curses' idea of the terminal's attributes at "normal", so that
    // the bytes written here and by the child do not confuse it later.
    vidattr(A_NORMAL);
    std::fflush(stdout);
    put_capability("rmkx");
    put_capability("cnorm");
    if (has_colors()) {
        put_capability("setaf", curses_colour[static_cast<std::size_t>(pc_attribute & 0x07)]);
        put_capability("setab", curses_colour[static_cast<std::size_t>((pc_attribute >> 4) & 0x07)]);
    }
    put_capability("cup", cursor.row, cursor.column);
    reset_shell_mode();
}

void terminal_console_write(const std::string& text)
{
    terminal_enter_console();
    io::write_all(STDOUT_FILENO, text.data(), text.size());
}

void terminal_console_read_key()
{
    terminal_enter_console();
    struct termios modes;
    if (tcgetattr(STDIN_FILENO, &modes) != 0)
        return;
    struct termios raw = modes;
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    // One read takes one key, escape sequence and all.
    char bytes[32];
    while (::read(STDIN_FILENO, bytes, sizeof bytes) < 0 && errno == EINTR) {}
    tcsetattr(STDIN_FILENO, TCSANOW, &modes);
}

void terminal_leave_console()
{
    if (!in_console)
        return;
    in_console = false;
    reset_prog_mode();
    // The child may have left any colours set. Going from bold back to
    // normal makes curses send its normal colours whatever it believes is set.
    vidattr(A_BOLD);
    vidattr(A_NORMAL);
    put_capability("smkx");
    cursor_shown = !cursor_shown; // whatever the child did, set it again
    curs_set(cursor_shown ? 1 : 0);
    terminal_drop_paint();
    terminal_repaint();
    terminal_flush();
}

void terminal_add_window(wn_window* window) { windows.push_back(window); }

void terminal_remove_window(wn_window* window)
{
    windows.erase(std::remove(windows.begin(), windows.end(), window), windows.end());
}

WINDOW* terminal_input() { return input; }
