// What the files behind terminal.h share with one another: signals.cpp (the
// signal handlers, the wake pipe, requests to end), modes.cpp (terminfo, the
// bytes and termios modes the program enters and leaves), screen.cpp (the
// curses screen, its colours, the paint layer, the console) and
// job_control.cpp (Ctrl+Z, and the shell's session relayed and ended). Each
// keeps the rest of its state to itself. Internal to the platform layer.
#pragma once

#include "terminal.h"

#include <csignal>
#include <string>

#include <termios.h>

namespace platform::terminal_parts {

// signals.cpp

// A request to end (its signal number) that came while endings are held.
extern volatile sig_atomic_t held_ending;
// Safe in a signal handler: ends a wait on terminal_wake_fd() early.
void wake();
void open_wake_pipe();
void close_wake_pipe();
void drain_wake();
// Stops the program as Ctrl+Z does, until it is continued. Safe in a signal
// handler.
void stop_until_continued();
// Whether the program was started with stops (SIGTSTP) ignored.
bool stops_ignored_at_start();
void install_signal_handlers();
void remove_signal_handlers();
// The signals whose handlers touch the terminal.
sigset_t terminal_signals();
// Ends the program by a request to end that was held.
[[noreturn]] void end_by_held_signal(int signal_number);

// Holds off the signals whose handlers touch the terminal, while the
// program itself changes its modes.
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

// modes.cpp

// xterm's metaSendsEscape (private mode 1036): Alt with a key sends ESC and
// the key rather than an 8-bit character. The user's setting is saved and
// restored; terminals that do not know the mode ignore all three.
inline constexpr const char* save_alt_sends_escape = "\033[?1036s\033[?1036h";
inline constexpr const char* restore_alt_sends_escape = "\033[?1036r";

extern std::string show_cursor_bytes;
extern std::string hide_cursor_bytes;
extern struct termios user_modes;
extern struct termios program_modes;
extern bool have_user_modes;
extern volatile sig_atomic_t modes_entered;

void write_all(const std::string& text);
void add_capability(std::string& out, const char* capability, int first = 0, int second = 0);
bool has_capability(const char* capability);
void set_terminal_modes(const struct termios& modes, bool even_in_background);
void leave_modes();
void enter_modes(const struct termios& modes);
void prepare_cursor_bytes();
void prepare_mode_bytes();

// screen.cpp

extern volatile sig_atomic_t in_console;
// Set on a return from a stop, for the screen to be sent again.
extern volatile sig_atomic_t resumed;
extern "C" void on_resize_signal(int);
std::string console_colours();

// job_control.cpp

extern "C" void on_stop_signal(int);

} // namespace platform::terminal_parts
