#pragma once

// Runs the options form until Esc.
void run_key_loop();
