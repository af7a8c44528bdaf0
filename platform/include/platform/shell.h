#pragma once

#include <string>

namespace platform {

// What came of starting the user's interactive shell.
struct shell_outcome {
    bool started = false; // it ran and has ended, whatever its exit status
    std::string program;  // when none could start: the shell that was asked for
    std::string reason;   // and why it could not start, as the system says it
};

// Runs the user's shell ($SHELL, else sh from PATH) on the terminal and
// waits for it to end.
shell_outcome run_user_shell();

} // namespace platform
