#include "worksheet/random.h"

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

namespace {

struct sequence_case {
    std::uint16_t seed;
    std::vector<int> first_values;
};

// The classic C library sequences of this generator.
const sequence_case sequence_cases[] = {
    {1, {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464}},
    {0, {38, 7719, 21238, 2437, 8855, 11797, 8365, 32285, 10450, 30612}},
};

TEST(random_generator, sequences_from_known_seeds)
{
    for (const sequence_case& c : sequence_cases) {
        seed_random(c.seed);
        for (std::size_t i = 0; i < c.first_values.size(); ++i)
            EXPECT_EQ(next_random(), c.first_values[i]) << "seed " << c.seed << ", draw " << i;
    }
}

TEST(random_generator, reseeding_restarts_the_sequence)
{
    seed_random(1);
    for (int i = 0; i < 1000; ++i)
        next_random();
    seed_random(1);
    EXPECT_EQ(next_random(), 41);
}

TEST(random_generator, stays_in_fifteen_bits_and_uses_them_all)
{
    seed_random(0xFFFF);
    int highest = 0;
    int lowest = 32767;
    for (int i = 0; i < 100000; ++i) {
        const int value = next_random();
        ASSERT_GE(value, 0);
        ASSERT_LE(value, 32767);
        highest = value > highest ? value : highest;
        lowest = value < lowest ? value : lowest;
    }
    EXPECT_GT(highest, 32700);
    EXPECT_LT(lowest, 100);
}

TEST(random_generator, a_state_read_back_repeats_the_sequence_from_there)
{
    seed_random(7);
    for (int i = 0; i < 123; ++i)
        next_random();
    const std::uint32_t saved = random_state();
    std::vector<int> first;
    for (int i = 0; i < 10; ++i)
        first.push_back(next_random());
    for (int i = 0; i < 500; ++i)
        next_random();
    set_random_state(saved);
    for (std::size_t i = 0; i < first.size(); ++i)
        EXPECT_EQ(next_random(), first[i]) << "draw " << i;
}

// A state set whole keeps its upper half, which a 16-bit seed cannot reach.
TEST(random_generator, the_upper_half_of_a_set_state_counts)
{
    seed_random(1);
    EXPECT_EQ(random_state(), 1u);
    const int from_seed = next_random();
    set_random_state(0x10001u);
    EXPECT_EQ(random_state(), 0x10001u);
    EXPECT_NE(next_random(), from_seed);
}

} // namespace
