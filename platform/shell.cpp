#include "platform/shell.h"

#include "platform/keyboard.h"
#include "platform/screen.h"
#include "terminal.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

extern char** environ;

namespace platform {

void clear_screen(int attribute) { terminal_paint_screen(attribute); }

void console_write(const char* text) { terminal_console_write(text); }

void console_wait_key()
{
    terminal_enter_console();
    terminal_console_keys(true);
    read_key();
    terminal_console_keys(false);
}

namespace {

// The shells to try, in order: the one the user asked for in $SHELL, then sh
// from PATH.
std::vector<std::string> shells_to_try()
{
    std::vector<std::string> shells;
    const char* requested = std::getenv("SHELL");
    if (requested != nullptr && *requested != '\0')
        shells.emplace_back(requested);
    shells.emplace_back("sh");
    return shells;
}

// The shell's own pseudo-terminal, set up as the user's terminal is: its
// modes and its size.
struct pseudo_terminal {
    int master = -1;
    int slave = -1; // held open by the program, so that the master never reads as hung up early
    std::string slave_name;
    int error = 0;
};

pseudo_terminal open_pseudo_terminal()
{
    pseudo_terminal pty;
    pty.master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    char name[128];
    if (pty.master < 0 || grantpt(pty.master) != 0 || unlockpt(pty.master) != 0 ||
        ptsname_r(pty.master, name, sizeof name) != 0 ||
        (pty.slave = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC)) < 0) {
        pty.error = errno;
        return pty;
    }
    pty.slave_name = name;
    struct termios modes {};
    if (tcgetattr(STDIN_FILENO, &modes) == 0)
        tcsetattr(pty.slave, TCSANOW, &modes);
    struct winsize size {};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0)
        ioctl(pty.slave, TIOCSWINSZ, &size);
    return pty;
}

void close_pseudo_terminal(pseudo_terminal& pty)
{
    for (int* fd : {&pty.slave, &pty.master}) {
        if (*fd >= 0)
            close(*fd);
        *fd = -1;
    }
}

// What the leader of the shell's session needs, made before it is forked:
// after the fork it allocates nothing.
struct session_start {
    const char* slave_name = nullptr;
    std::vector<std::vector<char*>> arguments; // one list for each shell to try
    posix_spawnattr_t* attributes = nullptr;
    posix_spawn_file_actions_t* actions = nullptr;
    int error_pipe = -1; // where the leader writes the errno when no shell starts
};

// Blocks SIGTTOU while making `group` the foreground of the terminal on
// standard input: the leader is then in the background of its own terminal.
void give_terminal(pid_t group)
{
    sigset_t ttou;
    sigset_t previous;
    sigemptyset(&ttou);
    sigaddset(&ttou, SIGTTOU);
    sigprocmask(SIG_BLOCK, &ttou, &previous);
    tcsetpgrp(STDIN_FILENO, group);
    sigprocmask(SIG_SETMASK, &previous, nullptr);
}

// The leader of the shell's session, a copy of the program that does for
// the shell what a job-control shell does for a job: the shell runs in a
// process group of its own beneath it, on the session's terminal, so that
// its stops (Ctrl+Z in a shell without job control among them) are not
// discarded as those of an orphaned group. A stop for the terminal is
// settled here; any other stop stops the leader too, for the program to
// see and carry out, and the shell goes on when the leader is continued.
// Ends when the shell ends.
[[noreturn]] void lead_shell_session(const session_start& start)
{
    for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
        struct sigaction action {};
        if (sigaction(signal_number, nullptr, &action) == 0 && action.sa_handler != SIG_IGN &&
            action.sa_handler != SIG_DFL)
            signal(signal_number, SIG_DFL);
    }
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);

    int error = 0;
    const int terminal = setsid() < 0 ? -1 : open(start.slave_name, O_RDWR);
    if (terminal < 0 || ioctl(terminal, TIOCSCTTY, 0) < 0)
        error = errno;
    pid_t shell = -1;
    if (error == 0) {
        for (int fd = 0; fd < 3; ++fd)
            dup2(terminal, fd);
        // Nothing of the program's stays open here, the master end least of
        // all: the session hangs up when the program goes.
        close_range(3, static_cast<unsigned>(start.error_pipe) - 1, 0);
        close_range(static_cast<unsigned>(start.error_pipe) + 1, ~0U, 0);
        for (const std::vector<char*>& arguments : start.arguments) {
            const int failed = posix_spawnp(&shell, arguments[0], start.actions, start.attributes,
                                            arguments.data(), environ);
            if (failed == 0)
                break;
            shell = -1;
            if (error == 0)
                error = failed;
        }
    }
    if (shell < 0) {
        [[maybe_unused]] const ssize_t ignored = write(start.error_pipe, &error, sizeof error);
        _exit(127);
    }
    close(start.error_pipe);

    for (;;) {
        int status = 0;
        if (waitpid(shell, &status, WUNTRACED) < 0) {
            if (errno == EINTR)
                continue;
            _exit(0);
        }
        if (!WIFSTOPPED(status))
            _exit(0);
        if (WSTOPSIG(status) != SIGTTIN && WSTOPSIG(status) != SIGTTOU)
            raise(SIGSTOP); // until the program continues the leader
        give_terminal(shell);
        kill(-shell, SIGCONT);
    }
}

} // namespace

shell_outcome run_user_shell()
{
    terminal_enter_console();

    // Like system(): the shell takes Ctrl+C and Ctrl+\, not this program.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    struct sigaction old_interrupt {};
    struct sigaction old_quit {};
    sigaction(SIGINT, &ignore, &old_interrupt);
    sigaction(SIGQUIT, &ignore, &old_quit);
    terminal_hold_endings(true);

    // The shell gets the signal dispositions this program was given: caught
    // signals go back to their default by themselves, the two ignored here
    // are set back unless they were ignored before.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t to_default;
    sigemptyset(&to_default);
    if (old_interrupt.sa_handler != SIG_IGN)
        sigaddset(&to_default, SIGINT);
    if (old_quit.sa_handler != SIG_IGN)
        sigaddset(&to_default, SIGQUIT);
    sigset_t unblocked;
    sigemptyset(&unblocked);
    posix_spawnattr_setsigdefault(&attributes, &to_default);
    posix_spawnattr_setsigmask(&attributes, &unblocked);
    // As a job-control shell starts a job: the shell in a process group of
    // its own, which has the terminal before the shell starts.
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes,
                             POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addtcsetpgrp_np(&actions, STDIN_FILENO);

    // The shell runs on a pseudo-terminal of its own, in a session of its
    // own, with this program passing the bytes between it and the user's
    // terminal. Whatever becomes of the program (stopped, even by SIGSTOP,
    // while the shell that started it takes the terminal), the shell never
    // reads a terminal it does not own; and the shell's session is what
    // ends with the program.
    const std::vector<std::string> shells = shells_to_try();
    pseudo_terminal pty = open_pseudo_terminal();
    session_start start;
    start.slave_name = pty.slave_name.c_str();
    for (const std::string& shell : shells)
        start.arguments.push_back({const_cast<char*>(shell.c_str()), nullptr});
    start.attributes = &attributes;
    start.actions = &actions;
    int error_pipe[2] = {-1, -1};
    int error = pty.error;
    pid_t leader = -1;
    if (error == 0 && pipe2(error_pipe, O_CLOEXEC) != 0)
        error = errno;
    if (error == 0) {
        start.error_pipe = error_pipe[1];
        leader = fork();
        if (leader == 0)
            lead_shell_session(start);
        if (leader < 0)
            error = errno;
        close(error_pipe[1]);
    }
    if (leader > 0) {
        terminal_relay_session(leader, pty.master);
        if (read(error_pipe[0], &error, sizeof error) != sizeof error)
            error = 0;
    }
    if (error_pipe[0] >= 0)
        close(error_pipe[0]);
    close_pseudo_terminal(pty);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);

    sigaction(SIGINT, &old_interrupt, nullptr);
    sigaction(SIGQUIT, &old_quit, nullptr);
    terminal_hold_endings(false);
    if (error == 0)
        return {true, {}, {}};
    return {false, shells.front(), std::strerror(error)};
}

} // namespace platform
