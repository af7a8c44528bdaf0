#pragma once

// Runs the user's interactive shell on the terminal and waits for it.
// Returns its exit status, or -1 when it could not be started.
int run_user_shell();
