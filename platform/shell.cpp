#include "platform/shell.h"

#include "platform/screen.h"
#include "terminal.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>

#include <sys/wait.h>
#include <unistd.h>

void clear_screen(int attribute) { terminal_paint_screen(attribute); }

void console_write(const char* text) { terminal_console_write(text); }

void console_wait_key() { terminal_console_read_key(); }

namespace {

// The shell the user asked for in $SHELL when it can be run, otherwise sh
// from PATH.
const char* chosen_shell()
{
    const char* shell = std::getenv("SHELL");
    if (shell != nullptr && *shell == '/' && access(shell, X_OK) == 0)
        return shell;
    return "sh";
}

} // namespace

int run_user_shell()
{
    terminal_enter_console();
    const char* shell = chosen_shell();

    // Like system(): the child takes Ctrl+C and Ctrl+\, not us.
    struct sigaction ignore {
    }, old_interrupt{}, old_quit{};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGINT, &ignore, &old_interrupt);
    sigaction(SIGQUIT, &ignore, &old_quit);

    const pid_t child = fork();
    if (child == 0) {
        for (int signal_number : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGTSTP, SIGWINCH, SIGPIPE})
            std::signal(signal_number, SIG_DFL);
        char* const arguments[] = {const_cast<char*>(shell), nullptr};
        execvp(shell, arguments);
        _exit(127);
    }
    int status = -1;
    if (child > 0) {
        int wait_status = 0;
        pid_t result;
        while ((result = waitpid(child, &wait_status, 0)) < 0 && errno == EINTR) {}
        if (result == child)
            status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
    }
    sigaction(SIGINT, &old_interrupt, nullptr);
    sigaction(SIGQUIT, &old_quit, nullptr);
    return status;
}
