// The program's one random sequence: a 32-bit linear congruential generator
// whose state is 1 at program start.
#pragma once

#include <cstdint>

// Restarts the sequence from a 16-bit seed (the upper half of the state is 0).
void seed_random(std::uint16_t seed);

// Advances the state and returns its bits 16 to 30: 0 to 32767.
std::int16_t next_random();

// The whole 32-bit state. Setting it back to a value read earlier makes the
// sequence repeat from there, which is what reproduces a print job.
std::uint32_t random_state();
void set_random_state(std::uint32_t state);
