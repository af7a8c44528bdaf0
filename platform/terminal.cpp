#include "terminal.h"

#include "io/staged_file.h"
#include "io/write_all.h"
#include "platform/screen.h"
#include "platform/wn.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <cwchar>
#include <exception>
#include <string_view>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <langinfo.h>
#include <panel.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <term.h>
#include <termios.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr int screen_rows = 25;
constexpr int screen_columns = 80;
// The fewest lines that show the form: one of its blank rows is then left
// out, the one just above its bottom frame, below the message row.
constexpr int fewest_rows = 24;
constexpr int row_left_out = 23;
// The screen behind the form, as a PC shows it before the form opens: light
// grey on black. The form's opening effect grows over it.
constexpr int backdrop_attribute = 0x07;
// The exit status after the terminal went away, as a shell reports a hang-up.
constexpr int lost_terminal_status = 128 + SIGHUP;
// How long the hung-up processes of the shell's session may take to end
// before they are killed.
constexpr int child_grace_milliseconds = 250;

// xterm's metaSendsEscape (private mode 1036): Alt with a key sends ESC and
// the key rather than an 8-bit character. The user's setting is saved and
// restored; terminals that do not know the mode ignore all three.
constexpr const char* save_alt_sends_escape = "\033[?1036s\033[?1036h";
constexpr const char* restore_alt_sends_escape = "\033[?1036r";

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
// The bytes that show and hide the cursor. Curses hides it at the start and
// is left believing it hidden: the program shows and hides it itself, so
// that showing it changes nothing else (see cursor_shown_again).
std::string show_cursor_bytes;
std::string hide_cursor_bytes;

// Bytes prepared at the start, so that signal handlers can write them.
struct prepared_bytes {
    std::array<char, 512> bytes{};
    std::size_t length = 0;
    void set(const std::string& text)
    {
        length = std::min(text.size(), bytes.size());
        std::memcpy(bytes.data(), text.data(), length);
    }
};
// Every mode the program puts the terminal in is entered once and left once,
// in reverse order: Alt sending ESC, then the alternate screen (with xterm's
// window title stack), then the hidden cursor and the form's colours; and
// the terminal modes (cbreak, no echo) under them all. Leaving resets the
// attributes first. Entering again follows a stop (Ctrl+Z).
prepared_bytes enter_bytes;
prepared_bytes leave_bytes;
struct termios user_modes;
struct termios program_modes;
bool have_user_modes = false;
volatile sig_atomic_t modes_entered = 0;

volatile sig_atomic_t in_console = 0;
volatile sig_atomic_t resize_pending = 0;
volatile sig_atomic_t resumed = 0;
volatile sig_atomic_t holding_endings = 0;
volatile sig_atomic_t held_ending = 0;
// Whether the program relays the terminal for the shell, and a request to
// stop (SIGTSTP) and a return from a stop (SIGCONT) that came meanwhile, for
// the relay to carry out.
volatile sig_atomic_t relaying = 0;
volatile sig_atomic_t stop_requested = 0;
volatile sig_atomic_t continued = 0;
// Signal handlers write a byte here to end a wait on the terminal early.
int wake_pipe[2] = {-1, -1};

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

void write_all(const std::string& text) { io::write_all(STDOUT_FILENO, text.data(), text.size()); }

// Adds a terminfo string, with up to two parameters, to `out`.
void add_capability(std::string& out, const char* capability, int first = 0, int second = 0)
{
    char* text = tigetstr(const_cast<char*>(capability));
    if (text == nullptr || text == reinterpret_cast<char*>(-1))
        return;
    const char* bytes = tiparm(text, first, second);
    if (bytes != nullptr)
        out += bytes;
}

bool has_capability(const char* capability)
{
    char* text = tigetstr(const_cast<char*>(capability));
    return text != nullptr && text != reinterpret_cast<char*>(-1) && *text != '\0';
}

// Sets the terminal modes; safe in a signal handler. `even_in_background`:
// also when another process group has the terminal (a shell that was not
// ended cleanly), which would otherwise stop the program with SIGTTOU.
void set_terminal_modes(const struct termios& modes, bool even_in_background)
{
    sigset_t ttou;
    sigset_t previous;
    sigemptyset(&ttou);
    sigaddset(&ttou, SIGTTOU);
    if (even_in_background)
        sigprocmask(SIG_BLOCK, &ttou, &previous);
    while (tcsetattr(STDIN_FILENO, TCSANOW, &modes) < 0 && errno == EINTR) {}
    if (even_in_background)
        sigprocmask(SIG_SETMASK, &previous, nullptr);
}

// Safe in a signal handler.
void leave_modes()
{
    if (!modes_entered)
        return;
    modes_entered = 0;
    io::write_all(STDOUT_FILENO, leave_bytes.bytes.data(), leave_bytes.length);
    if (have_user_modes)
        set_terminal_modes(user_modes, true);
}

// Safe in a signal handler. `modes`: the terminal modes to enter with, the
// program's own unless it relays the terminal for the shell.
void enter_modes(const struct termios& modes)
{
    io::write_all(STDOUT_FILENO, enter_bytes.bytes.data(), enter_bytes.length);
    set_terminal_modes(modes, false);
    modes_entered = 1;
}

// Safe in a signal handler.
void wake()
{
    const int saved_errno = errno;
    if (wake_pipe[1] >= 0) {
        const char byte = 0;
        [[maybe_unused]] const ssize_t ignored = ::write(wake_pipe[1], &byte, 1);
    }
    errno = saved_errno;
}

void close_wake_pipe()
{
    for (int& end : wake_pipe) {
        if (end >= 0)
            close(end);
        end = -1;
    }
}

void drain_wake()
{
    char bytes[64];
    while (wake_pipe[0] >= 0 && ::read(wake_pipe[0], bytes, sizeof bytes) > 0) {}
}

// Requests to end, and faults. The break keys, a request to stop, and a lost
// terminal end the program; so do faults, after the terminal is put back.
constexpr int ending_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr int fault_signals[] = {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL};
constexpr int signal_slots = 65;
struct sigaction previous_actions[signal_slots];

// Puts the terminal back, then hands the signal to whoever had it before
// (the default action, or a sanitizer's report), which ends the program.
void end_by_signal(int signal_number)
{
    // A PDF half written for F10 goes with the program.
    io::remove_staged_files();
    leave_modes();
    sigaction(signal_number, &previous_actions[signal_number], nullptr);
    raise(signal_number);
}

extern "C" void on_ending_signal(int signal_number)
{
    if (holding_endings) {
        held_ending = signal_number;
        wake();
        return;
    }
    end_by_signal(signal_number);
}

extern "C" void on_fault_signal(int signal_number) { end_by_signal(signal_number); }

// Stops the program as Ctrl+Z does, until it is continued: at once when no
// job-control shell could continue it (the kernel then discards the stop).
// Safe in a signal handler.
void stop_until_continued()
{
    struct sigaction stop {};
    stop.sa_handler = SIG_DFL;
    sigemptyset(&stop.sa_mask);
    struct sigaction ours {};
    sigaction(SIGTSTP, &stop, &ours);
    sigset_t tstp;
    sigset_t previous;
    sigemptyset(&tstp);
    sigaddset(&tstp, SIGTSTP);
    raise(SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &tstp, &previous); // stops here until continued
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    sigaction(SIGTSTP, &ours, nullptr);
}

// Ctrl+Z: the terminal as the user had it while the program is stopped, and
// the program's modes again once it goes on. While the shell runs, the relay
// for it stops the program.
extern "C" void on_stop_signal(int)
{
    const int saved_errno = errno;
    if (relaying != 0) {
        stop_requested = 1;
        wake();
        errno = saved_errno;
        return;
    }
    const bool leave = !in_console && modes_entered;
    if (leave)
        leave_modes();
    stop_until_continued();
    if (leave) {
        // Modes the user changed meanwhile are the ones to give back at the end.
        if (tcgetattr(STDIN_FILENO, &user_modes) == 0)
            have_user_modes = true;
        enter_modes(program_modes);
        resumed = 1;
        wake();
    }
    errno = saved_errno;
}

extern "C" void on_resize_signal(int)
{
    resize_pending = 1;
    wake();
}

extern "C" void on_child_signal(int) { wake(); }

extern "C" void on_continue_signal(int)
{
    continued = 1;
    wake();
}

void on_terminate()
{
    terminal_stop();
    std::abort();
}

// Installs `handler` unless the signal is ignored, which is kept as the
// parent asked (nohup and the like).
void catch_signal(int signal_number, void (*handler)(int), int flags)
{
    struct sigaction& previous = previous_actions[signal_number];
    sigaction(signal_number, nullptr, &previous);
    if (previous.sa_handler == SIG_IGN)
        return;
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_flags = flags;
    sigemptyset(&action.sa_mask);
    sigaction(signal_number, &action, nullptr);
}

// Before curses starts, so that curses keeps its own handlers out.
void install_signal_handlers()
{
    for (int signal_number : ending_signals)
        catch_signal(signal_number, on_ending_signal, 0);
    for (int signal_number : fault_signals)
        catch_signal(signal_number, on_fault_signal, 0);
    catch_signal(SIGTSTP, on_stop_signal, SA_RESTART);
    catch_signal(SIGWINCH, on_resize_signal, SA_RESTART);
    std::set_terminate(on_terminate);
}

void remove_signal_handlers()
{
    auto remove = [](int signal_number, void (*handler)(int)) {
        struct sigaction current {};
        sigaction(signal_number, nullptr, &current);
        if (current.sa_handler == handler)
            sigaction(signal_number, &previous_actions[signal_number], nullptr);
    };
    for (int signal_number : ending_signals)
        remove(signal_number, on_ending_signal);
    for (int signal_number : fault_signals)
        remove(signal_number, on_fault_signal);
    remove(SIGTSTP, on_stop_signal);
    remove(SIGWINCH, on_resize_signal);
}

// The signals whose handlers touch the terminal, held off while the program
// itself changes its modes.
sigset_t terminal_signals()
{
    sigset_t set;
    sigemptyset(&set);
    for (int signal_number : ending_signals)
        sigaddset(&set, signal_number);
    sigaddset(&set, SIGTSTP);
    sigaddset(&set, SIGWINCH);
    return set;
}

class signals_held {
public:
    signals_held()
    {
        const sigset_t set = terminal_signals();
        sigprocmask(SIG_BLOCK, &set, &previous_);
    }
    ~signals_held() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }
    signals_held(const signals_held&) = delete;
    signals_held& operator=(const signals_held&) = delete;

private:
    sigset_t previous_;
};

// The modes that sequences setting or resetting modes in `text` name:
// "?25" for ESC [ ? 25 l, "34" for ESC [ 34 h.
std::vector<std::string> modes_named(std::string_view text);

// One piece of a terminfo string: a whole control sequence, or one byte.
std::string_view next_piece(std::string_view text)
{
    if (text.size() > 2 && text[0] == '\033' && text[1] == '[') {
        for (std::size_t i = 2; i < text.size(); ++i)
            if (text[i] >= 0x40 && text[i] <= 0x7E)
                return text.substr(0, i + 1);
    }
    return text.substr(0, 1);
}

// The modes a piece sets or resets, each with the piece's '?' if private;
// none when it is not ESC [ [?] N ; ... h or l.
std::vector<std::string> piece_modes(std::string_view piece)
{
    if (piece.size() < 4 || piece[0] != '\033' || (piece.back() != 'h' && piece.back() != 'l'))
        return {};
    std::string_view numbers = piece.substr(2, piece.size() - 3);
    const std::string prefix = numbers.starts_with('?') ? "?" : "";
    numbers.remove_prefix(prefix.size());
    if (numbers.empty() || numbers.find_first_not_of("0123456789;") != std::string_view::npos)
        return {};
    std::vector<std::string> modes;
    for (std::size_t start = 0; start <= numbers.size();) {
        const std::size_t end = std::min(numbers.find(';', start), numbers.size());
        modes.push_back(prefix + std::string(numbers.substr(start, end - start)));
        start = end + 1;
    }
    return modes;
}

std::vector<std::string> modes_named(std::string_view text)
{
    std::vector<std::string> modes;
    for (std::string_view rest = text; !rest.empty();) {
        const std::string_view piece = next_piece(rest);
        const std::vector<std::string> named = piece_modes(piece);
        modes.insert(modes.end(), named.begin(), named.end());
        rest.remove_prefix(piece.size());
    }
    return modes;
}

// `cnorm` as far as it undoes `civis`: a mode that cnorm sets or resets and
// civis leaves alone is the user's, and stays as the user had it. xterm's
// cnorm also stops the cursor blinking (mode 12, which only its cvvis
// starts); screen's and tmux's set mode 34.
std::string cursor_shown_again(std::string_view cnorm, std::string_view civis)
{
    const std::vector<std::string> hidden = modes_named(civis);
    std::string out;
    for (std::string_view rest = cnorm; !rest.empty();) {
        const std::string_view piece = next_piece(rest);
        rest.remove_prefix(piece.size());
        const std::vector<std::string> modes = piece_modes(piece);
        if (modes.empty()) {
            out += piece;
            continue;
        }
        std::string kept;
        for (const std::string& mode : modes) {
            if (std::find(hidden.begin(), hidden.end(), mode) == hidden.end())
                continue;
            const bool first = kept.empty();
            kept += first ? mode : ";" + mode.substr(mode.starts_with('?') ? 1 : 0);
        }
        if (!kept.empty())
            out += "\033[" + kept + piece.back();
    }
    return out;
}

void prepare_cursor_bytes()
{
    hide_cursor_bytes.clear();
    add_capability(hide_cursor_bytes, "civis");
    std::string normal;
    add_capability(normal, "cnorm");
    show_cursor_bytes = cursor_shown_again(normal, hide_cursor_bytes);
}

// The bytes that leave every mode, and that enter them again after a stop.
void prepare_mode_bytes()
{
    std::string leave;
    add_capability(leave, "sgr0");
    if (has_colors())
        add_capability(leave, "op");
    // Without an alternate screen the form would stay behind: clear it.
    if (!has_capability("rmcup"))
        add_capability(leave, "clear");
    leave += show_cursor_bytes;
    add_capability(leave, "rmcup");
    leave += restore_alt_sends_escape;
    leave_bytes.set(leave);

    std::string enter = save_alt_sends_escape;
    add_capability(enter, "smcup");
    enter += hide_cursor_bytes;
    enter_bytes.set(enter);
}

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

long milliseconds_since(const struct timespec& start)
{
    struct timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (now.tv_sec - start.tv_sec) * 1000L + (now.tv_nsec - start.tv_nsec) / 1000000L;
}

// The state and the session of process `pid`, from /proc.
bool read_process(const char* pid, char& state, pid_t& session)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%s/stat", pid);
    char line[512];
    std::FILE* stat = std::fopen(path, "r");
    if (stat == nullptr)
        return false;
    const bool read = std::fgets(line, sizeof line, stat) != nullptr;
    std::fclose(stat);
    // "pid (name) state parent group session ...": the name may hold anything.
    const char* after_name = read ? std::strrchr(line, ')') : nullptr;
    int session_number = 0;
    if (after_name == nullptr || std::sscanf(after_name + 1, " %c %*d %*d %d", &state, &session_number) != 2)
        return false;
    session = session_number;
    return true;
}

// The processes of session `session` that have not ended, as /proc shows
// them now.
std::vector<pid_t> session_members(pid_t session)
{
    std::vector<pid_t> members;
    if (DIR* proc = opendir("/proc")) {
        while (const dirent* entry = readdir(proc)) {
            char* end = nullptr;
            const long pid = std::strtol(entry->d_name, &end, 10);
            char state = 0;
            pid_t in_session = 0;
            if (*end == '\0' && pid > 0 && read_process(entry->d_name, state, in_session) &&
                in_session == session && state != 'Z' && state != 'X')
                members.push_back(static_cast<pid_t>(pid));
        }
        closedir(proc);
    }
    return members;
}

// Waits up to `milliseconds` for the session led by `leader` to be empty,
// the leader reaped. Whether it is.
bool session_ended_within(pid_t leader, bool& leader_reaped, long milliseconds)
{
    struct timespec start {};
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;) {
        if (!leader_reaped && waitpid(leader, nullptr, WNOHANG) == leader)
            leader_reaped = true;
        if (leader_reaped && session_members(leader).empty())
            return true;
        const long left = milliseconds - milliseconds_since(start);
        if (left <= 0)
            return false;
        struct pollfd woken {
            wake_pipe[0], POLLIN, 0
        };
        poll(&woken, 1, static_cast<int>(std::min(left, 10L)));
        drain_wake();
    }
}

// Hangs up every process of the shell's session, the session that `leader`
// leads: the shell, the jobs it started and whatever they started, however
// they were detached from it, unless they left the session (setsid). Gives
// them a moment to end, then kills what is left, so that none of it
// outlives the program, even with hang-ups ignored; and reaps the leader.
// The leader is left to end by itself once the shell has, having reaped it.
void end_session(pid_t leader)
{
    for (const pid_t member : session_members(leader)) {
        if (member != leader)
            kill(member, SIGHUP);
        kill(member, SIGCONT); // a stopped process ends only once continued
    }
    bool leader_reaped = false;
    if (session_ended_within(leader, leader_reaped, child_grace_milliseconds))
        return;
    // Again until none is left: one may have started another meanwhile.
    for (int round = 0; round < 3; ++round) {
        for (const pid_t member : session_members(leader))
            if (member != leader || round > 0)
                kill(member, SIGKILL);
        if (session_ended_within(leader, leader_reaped, child_grace_milliseconds))
            return;
    }
    if (!leader_reaped)
        while (waitpid(leader, nullptr, 0) < 0 && errno == EINTR) {}
}

[[noreturn]] void end_by_held_signal(int signal_number)
{
    const sigset_t held = terminal_signals();
    sigprocmask(SIG_BLOCK, &held, nullptr);
    holding_endings = 0;
    end_by_signal(signal_number);
    sigset_t just_this;
    sigemptyset(&just_this);
    sigaddset(&just_this, signal_number);
    sigprocmask(SIG_UNBLOCK, &just_this, nullptr);
    _exit(128 + signal_number); // only if the signal's previous action returned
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
    if (pipe2(wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        wake_pipe[0] = wake_pipe[1] = -1;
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

void terminal_lost()
{
    const sigset_t held = terminal_signals();
    sigprocmask(SIG_BLOCK, &held, nullptr);
    leave_modes();
    std::exit(lost_terminal_status);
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

namespace {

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

int terminal_wake_fd() { return wake_pipe[0]; }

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

void terminal_hold_endings(bool hold)
{
    holding_endings = hold ? 1 : 0;
    if (!hold && held_ending != 0)
        end_by_held_signal(held_ending);
}

namespace {

// Whether a job-control shell can continue the program once it stops: the
// program's stops are not ignored, and its parent is of its session but of
// another process group. Otherwise the kernel discards a stop (the process
// group is orphaned), or no one is there to say fg.
bool can_be_stopped()
{
    if (previous_actions[SIGTSTP].sa_handler == SIG_IGN)
        return false;
    const pid_t parent = getppid();
    return getsid(parent) == getsid(0) && getpgid(parent) != getpgrp();
}

// The console as the shell's output left it is gone after a stop: a clear
// screen in the console's colours, for the shell to write on again.
void show_console_again()
{
    std::string bytes = console_colours();
    add_capability(bytes, "clear");
    write_all(bytes + show_cursor_bytes);
}

// The program stops, with the terminal as the user had it before the
// program, so that the shell that started it takes the terminal and the
// user's next line; continued (fg), it relays again. With no one to
// continue the program, it goes on at once.
void suspend_relay(const struct termios& relay_modes)
{
    if (can_be_stopped()) {
        leave_modes();
        stop_until_continued();
        // Modes the user changed meanwhile are the ones to give back at the end.
        if (tcgetattr(STDIN_FILENO, &user_modes) == 0)
            have_user_modes = true;
        enter_modes(relay_modes);
        show_console_again();
    }
    continued = 0;
}

// The bytes the terminal sends pass to the shell's pseudo-terminal as they
// are, and the bytes that come back to the terminal: no line editing, no
// signals from keys, no changes to the output. The pseudo-terminal does all
// that in the user's modes.
struct termios relay_modes_from(const struct termios& modes)
{
    struct termios relay = modes;
    cfmakeraw(&relay);
    relay.c_cc[VMIN] = 1;
    relay.c_cc[VTIME] = 0;
    return relay;
}

// Whether `a` and `b` treat the bytes alike: the modes found after a
// continue are the relay's own when it was stopped again while setting them.
bool same_modes(const struct termios& a, const struct termios& b)
{
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag;
}

// Gives the shell's pseudo-terminal the terminal's size when it changed.
void forward_size(int master, struct winsize& forwarded)
{
    struct winsize size {};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 &&
        (size.ws_row != forwarded.ws_row || size.ws_col != forwarded.ws_col)) {
        ioctl(master, TIOCSWINSZ, &size);
        forwarded = size;
    }
}

// Writes what the shell's pseudo-terminal has for the terminal. False once
// it has nothing more ever.
bool relay_output(int master)
{
    char bytes[4096];
    for (;;) {
        const ssize_t got = ::read(master, bytes, sizeof bytes);
        if (got > 0)
            io::write_all(STDOUT_FILENO, bytes, static_cast<std::size_t>(got));
        else if (got < 0 && errno == EINTR)
            continue;
        else
            return got < 0 && errno == EAGAIN;
    }
}

} // namespace

void terminal_relay_session(pid_t leader, int master)
{
    struct sigaction on_child {};
    on_child.sa_handler = on_child_signal;
    on_child.sa_flags = SA_RESTART;
    sigemptyset(&on_child.sa_mask);
    struct sigaction previous_child {};
    sigaction(SIGCHLD, &on_child, &previous_child);
    struct sigaction on_continue = on_child;
    on_continue.sa_handler = on_continue_signal;
    struct sigaction previous_continue {};
    sigaction(SIGCONT, &on_continue, &previous_continue);
    relaying = 1;
    continued = 0;

    // The console has the user's modes; the relay its own.
    struct termios relay_modes {};
    const bool have_modes = tcgetattr(STDIN_FILENO, &relay_modes) == 0;
    relay_modes = relay_modes_from(relay_modes);
    if (have_modes)
        set_terminal_modes(relay_modes, false);
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    struct winsize forwarded {};
    ioctl(master, TIOCGWINSZ, &forwarded);
    std::string typed; // read from the terminal, not yet taken by the shell's
    bool master_open = true;
    for (;;) {
        int status = 0;
        const pid_t done = waitpid(leader, &status, WNOHANG | WUNTRACED);
        if (done == leader && WIFSTOPPED(status)) {
            // The shell stopped: the program stops too, and the shell goes
            // on when the program does.
            suspend_relay(relay_modes);
            kill(leader, SIGCONT);
            continue;
        }
        if (done == leader || (done < 0 && errno != EINTR))
            break;
        if (held_ending != 0) {
            end_session(leader);
            end_by_held_signal(held_ending);
        }
        if (stop_requested != 0) {
            // The shell's session goes on, on its own terminal, while the
            // program is stopped.
            stop_requested = 0;
            suspend_relay(relay_modes);
        }
        if (continued != 0) {
            // Stopped by a signal it cannot catch (SIGSTOP), and continued:
            // the shell that started the program has set its own modes
            // meanwhile, the user's to give back at the end.
            continued = 0;
            struct termios now {};
            if (tcgetattr(STDIN_FILENO, &now) == 0 && !same_modes(now, relay_modes)) {
                user_modes = now;
                have_user_modes = true;
            }
            set_terminal_modes(relay_modes, false);
            show_console_again();
        }
        forward_size(master, forwarded);
        struct pollfd watched[3] = {
            {wake_pipe[0], POLLIN, 0},
            {STDIN_FILENO, static_cast<short>(typed.empty() ? POLLIN : 0), 0},
            {master_open ? master : -1, static_cast<short>(POLLIN | (typed.empty() ? 0 : POLLOUT)), 0},
        };
        poll(watched, 3, wake_pipe[0] < 0 ? 100 : -1);
        if (held_ending != 0)
            continue;
        bool lost = (watched[1].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
        if ((watched[1].revents & POLLIN) != 0) {
            char bytes[4096];
            const ssize_t got = ::read(STDIN_FILENO, bytes, sizeof bytes);
            if (got > 0)
                typed.append(bytes, static_cast<std::size_t>(got));
            else if (got == 0 || (errno != EINTR && errno != EAGAIN))
                lost = true;
        }
        if (lost) {
            end_session(leader);
            terminal_lost();
        }
        if (!typed.empty() && master_open) {
            const ssize_t taken = ::write(master, typed.data(), typed.size());
            if (taken > 0)
                typed.erase(0, static_cast<std::size_t>(taken));
        }
        if ((watched[2].revents & (POLLIN | POLLHUP | POLLERR)) != 0)
            master_open = relay_output(master);
        drain_wake();
    }
    if (master_open)
        relay_output(master);
    if (have_user_modes)
        set_terminal_modes(user_modes, false);
    relaying = 0;
    stop_requested = 0;
    continued = 0;
    sigaction(SIGCONT, &previous_continue, nullptr);
    sigaction(SIGCHLD, &previous_child, nullptr);
}

} // namespace platform
