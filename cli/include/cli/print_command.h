#pragma once

#include "run/command_line.h"
#include "run/environment.h"

namespace cli {

// `tallora print`: the jobs that the command line asks for, one line on
// standard error for each, with no terminal involved. Answers the exit
// status: 0 when every job printed, 1 when one failed (the run stops there).
// `stdout_open` says whether standard output was open when the program
// started, before anything could take its descriptor.
int run_print_command(const run::command_line& line, const run::environment_settings& environment,
                      bool stdout_open);

} // namespace cli
