#include "worksheet/random.h"

namespace {

std::uint32_t random_state = 1;

} // namespace

void seed_random(std::uint16_t seed) { random_state = seed; }

std::int16_t next_random()
{
    // Unsigned arithmetic wraps modulo 2^32, which is the generator's modulus.
    random_state = random_state * 214013u + 2531011u;
    return static_cast<std::int16_t>((random_state >> 16) & 0x7FFFu);
}
