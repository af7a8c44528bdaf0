// The terminal's modes: terminfo strings, the bytes that enter and leave
// every mode the program sets, and the termios modes, the user's and the
// program's.
#include "io/write_all.h"
#include "terminal_parts.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <term.h>
#include <termios.h>
#include <unistd.h>

namespace platform {

using namespace terminal_parts;

namespace {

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
            if (kept.empty()) {
                kept = mode;
            } else {
                kept += ';';
                kept += mode.substr(mode.starts_with('?') ? 1 : 0);
            }
        }
        if (!kept.empty())
            out += "\033[" + kept + piece.back();
    }
    return out;
}

} // namespace

namespace terminal_parts {

// The bytes that show and hide the cursor. Curses hides it at the start and
// is left believing it hidden: the program shows and hides it itself, so
// that showing it changes nothing else (see cursor_shown_again).
std::string show_cursor_bytes;
std::string hide_cursor_bytes;

struct termios user_modes;
struct termios program_modes;
bool have_user_modes = false;
volatile sig_atomic_t modes_entered = 0;

void write_all(const std::string& text) { io::write_all(STDOUT_FILENO, text.data(), text.size()); }

// Adds a terminfo string, with up to two parameters, to `out`.
void add_capability(std::string& out, const char* capability, int first, int second)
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

} // namespace terminal_parts

} // namespace platform
