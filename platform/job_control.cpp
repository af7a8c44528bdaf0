// Job control: Ctrl+Z, and the shell's session, relayed between the
// terminal and its pseudo-terminal, stopped with the program, and ended.
#include "io/write_all.h"
#include "terminal_parts.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace platform {

using namespace terminal_parts;

namespace {

// How long the hung-up processes of the shell's session may take to end
// before they are killed.
constexpr int child_grace_milliseconds = 250;

// Whether the program relays the terminal for the shell, and a request to
// stop (SIGTSTP) and a return from a stop (SIGCONT) that came meanwhile, for
// the relay to carry out.
volatile sig_atomic_t relaying = 0;
volatile sig_atomic_t stop_requested = 0;
volatile sig_atomic_t continued = 0;
extern "C" void on_child_signal(int) { wake(); }

extern "C" void on_continue_signal(int)
{
    continued = 1;
    wake();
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
            terminal_wake_fd(), POLLIN, 0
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

// Whether a job-control shell can continue the program once it stops: the
// program's stops are not ignored, and its parent is of its session but of
// another process group. Otherwise the kernel discards a stop (the process
// group is orphaned), or no one is there to say fg.
bool can_be_stopped()
{
    if (stops_ignored_at_start())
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

namespace terminal_parts {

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

} // namespace terminal_parts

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
            {terminal_wake_fd(), POLLIN, 0},
            {STDIN_FILENO, static_cast<short>(typed.empty() ? POLLIN : 0), 0},
            {master_open ? master : -1, static_cast<short>(POLLIN | (typed.empty() ? 0 : POLLOUT)), 0},
        };
        poll(watched, 3, terminal_wake_fd() < 0 ? 100 : -1);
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
