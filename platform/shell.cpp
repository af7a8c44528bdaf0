#include "platform/shell.h"

#include "platform/keyboard.h"
#include "platform/screen.h"
#include "terminal.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <spawn.h>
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
    // its own, which has the terminal before the shell starts. Its stops
    // and its end are then told apart from this program's.
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes,
                             POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (tcgetpgrp(STDIN_FILENO) == getpgrp())
        posix_spawn_file_actions_addtcsetpgrp_np(&actions, STDIN_FILENO);

    const std::vector<std::string> shells = shells_to_try();
    pid_t child = -1;
    int first_error = 0;
    for (const std::string& shell : shells) {
        char* const arguments[] = {const_cast<char*>(shell.c_str()), nullptr};
        const int error = posix_spawnp(&child, shell.c_str(), &actions, &attributes, arguments, environ);
        if (error == 0)
            break;
        child = -1;
        if (first_error == 0)
            first_error = error;
    }
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (child > 0)
        terminal_wait_for_child(child);
    else
        terminal_take_foreground(); // each try had the terminal for a moment

    sigaction(SIGINT, &old_interrupt, nullptr);
    sigaction(SIGQUIT, &old_quit, nullptr);
    terminal_hold_endings(false);
    if (child > 0)
        return {true, {}, {}};
    return {false, shells.front(), std::strerror(first_error)};
}

} // namespace platform
