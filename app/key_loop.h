#pragma once

#include "app/time_limits.h"
#include "options/settings.h"
#include "worksheet/random.h"

namespace app {

// Runs the options form, starting from `values`, until Esc. Each F10 draws
// its sheet from `generator`, which goes on from job to job. `labelled`:
// PDF pages name their sheet in the margin. `limits`: the printer's, and
// the Esc grace after a job given up.
void run_key_loop(options::worksheet_options values, worksheet::random_generator& generator, bool labelled,
                  const time_limits& limits);

} // namespace app
