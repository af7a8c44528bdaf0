// The program's random sequence: a 32-bit linear congruential generator.
// Its state is a value that the program owns and passes in; setting a state
// read earlier repeats the sequence from there, which is what makes a sheet
// again.
#pragma once

#include <cstdint>

namespace worksheet {

struct random_generator {
    std::uint32_t state = 1; // as at program start

    friend bool operator==(const random_generator&, const random_generator&) = default;
};

// Restarts the sequence from a 16-bit seed (the upper half of the state is 0).
void seed_random(random_generator& generator, std::uint16_t seed);

// Advances the state and returns its bits 16 to 30: 0 to 32767.
std::int16_t next_random(random_generator& generator);

} // namespace worksheet
