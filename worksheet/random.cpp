#include "worksheet/random.h"

namespace worksheet {

void seed_random(random_generator& generator, std::uint16_t seed) { generator.state = seed; }

std::int16_t next_random(random_generator& generator)
{
    // Unsigned arithmetic wraps modulo 2^32, which is the generator's modulus.
    generator.state = generator.state * 214013u + 2531011u;
    return static_cast<std::int16_t>((generator.state >> 16) & 0x7FFFu);
}

} // namespace worksheet
