#pragma once

#include "options/settings.h"
#include "printing/target.h"
#include "run/run.h"
#include "run/time_limits.h"
#include "worksheet/random.h"

namespace form {

// Runs the options form, starting from `values`, until Esc. Each F10 draws
// its sheet from `generator`, which goes on from job to job, and prints it
// to `target` laid out as `layout` says. `limits`: the printer's, and the
// Esc grace after a job given up.
void run_key_loop(options::worksheet_options values, worksheet::random_generator& generator,
                  const printing::print_target& target, const run::layout& layout,
                  const run::time_limits& limits);

} // namespace form
