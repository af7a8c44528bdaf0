#pragma once

#include "worksheet/random.h"

namespace app {

// Runs the options form until Esc. Each F10 draws its sheet from
// `generator`, which goes on from job to job.
void run_key_loop(worksheet::random_generator& generator);

} // namespace app
