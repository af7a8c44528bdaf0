#pragma once

#include "app/command_line.h"

namespace app {

// `tallora print`: the jobs that the command line asks for, one line on
// standard error for each, with no terminal involved. Answers the exit
// status: 0 when every job printed, 1 when one failed (the run stops there).
// `stdout_open` says whether standard output was open when the program
// started, before anything could take its descriptor.
int run_print_command(const command_line& line, bool stdout_open);

} // namespace app
