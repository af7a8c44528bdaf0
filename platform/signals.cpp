// Signals: requests to end and faults, which put the terminal back first;
// requests to end held while the shell runs; the wake pipe that handlers
// write to.
#include "io/staged_file.h"
#include "terminal_parts.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <exception>

#include <fcntl.h>
#include <unistd.h>

namespace platform {

using namespace terminal_parts;

namespace {

// The exit status after the terminal went away, as a shell reports a hang-up.
constexpr int lost_terminal_status = 128 + SIGHUP;
volatile sig_atomic_t holding_endings = 0;
// Signal handlers write a byte here to end a wait on the terminal early.
int wake_pipe[2] = {-1, -1};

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

} // namespace

namespace terminal_parts {

volatile sig_atomic_t held_ending = 0;
void open_wake_pipe()
{
    if (pipe2(wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        wake_pipe[0] = wake_pipe[1] = -1;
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

bool stops_ignored_at_start() { return previous_actions[SIGTSTP].sa_handler == SIG_IGN; }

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

} // namespace terminal_parts

void terminal_lost()
{
    const sigset_t held = terminal_signals();
    sigprocmask(SIG_BLOCK, &held, nullptr);
    leave_modes();
    std::exit(lost_terminal_status);
}

int terminal_wake_fd() { return wake_pipe[0]; }

void terminal_hold_endings(bool hold)
{
    holding_endings = hold ? 1 : 0;
    if (!hold && held_ending != 0)
        end_by_held_signal(held_ending);
}

} // namespace platform
