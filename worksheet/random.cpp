#include "worksheet/random.h"

namespace {

std::uint32_t state = 1;

} // namespace

void seed_random(std::uint16_t seed) { state = seed; }

std::int16_t next_random()
{
    // Unsigned arithmetic wraps modulo 2^32, which is the generator's modulus.
    state = state * 214013u + 2531011u;
    return static_cast<std::int16_t>((state >> 16) & 0x7FFFu);
}

std::uint32_t random_state() { return state; }

void set_random_state(std::uint32_t value) { state = value; }
