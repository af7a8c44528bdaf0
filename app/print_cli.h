#pragma once

#include "app/command_line.h"
#include "printing/time_limits.h"

namespace app {

// `tallora print`: the jobs that the command line asks for, one line on
// standard error for each, with no terminal involved. Answers the exit
// status: 0 when every job printed, 1 when one failed (the run stops there).
// `stdout_open` says whether standard output was open when the program
// started, before anything could take its descriptor. `limits`: how long
// the printer waits on things outside the program.
int run_print_command(const command_line& line, bool stdout_open, const printing::time_limits& limits);

} // namespace app
