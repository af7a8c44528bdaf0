/*
 * Tests the random number generator on which the reproducible worksheets rest. Seeding sets its
 * 32-bit state from a 16-bit number, and each draw advances that state and returns a value from 0
 * to 32767. The tests compare known sequences, then copy, save and restore the state to show that
 * it alone decides what comes next.
 */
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
    // One generator serves both seeds, so seeding must also replace whatever state the earlier
    // draws left behind.
    worksheet::random_generator g;
    for (const sequence_case& c : sequence_cases) {
        worksheet::seed_random(g, c.seed);
        for (std::size_t i = 0; i < c.first_values.size(); ++i)
            EXPECT_EQ(worksheet::next_random(g), c.first_values[i]) << "seed " << c.seed << ", draw " << i;
    }
}

TEST(random_generator, reseeding_restarts_the_sequence)
{
    worksheet::random_generator g;
    worksheet::seed_random(g, 1);
    for (int i = 0; i < 1000; ++i)
        worksheet::next_random(g);
    worksheet::seed_random(g, 1);
    EXPECT_EQ(worksheet::next_random(g), 41);
}

TEST(random_generator, stays_in_fifteen_bits_and_uses_them_all)
{
    worksheet::random_generator g;
    worksheet::seed_random(g, 0xFFFF);
    int highest = 0;
    int lowest = 32767;
    for (int i = 0; i < 100000; ++i) {
        const int value = worksheet::next_random(g);
        ASSERT_GE(value, 0);
        ASSERT_LE(value, 32767);
        highest = value > highest ? value : highest;
        lowest = value < lowest ? value : lowest;
    }
    // With 100000 draws over 32768 values each value is expected about three times, so results
    // close to both ends should turn up. The limits leave some room and do not ask for 0 and 32767
    // themselves.
    EXPECT_GT(highest, 32700);
    EXPECT_LT(lowest, 100);
}

TEST(random_generator, a_state_read_back_repeats_the_sequence_from_there)
{
    worksheet::random_generator g;
    worksheet::seed_random(g, 7);
    for (int i = 0; i < 123; ++i)
        worksheet::next_random(g);
    // Saving this one field has to be enough; anything kept outside it would make the repeated
    // draws differ after the 500 in between.
    const std::uint32_t saved = g.state;
    std::vector<int> first;
    for (int i = 0; i < 10; ++i)
        first.push_back(worksheet::next_random(g));
    for (int i = 0; i < 500; ++i)
        worksheet::next_random(g);
    g.state = saved;
    for (std::size_t i = 0; i < first.size(); ++i)
        EXPECT_EQ(worksheet::next_random(g), first[i]) << "draw " << i;
}

// A copy of the generator goes on from the same state: looking at the sheet
// that a state makes leaves the state itself where it was.
TEST(random_generator, a_copy_draws_the_same_and_leaves_the_original_alone)
{
    worksheet::random_generator g;
    worksheet::seed_random(g, 1812);
    worksheet::random_generator copy = g;
    for (int i = 0; i < 10; ++i)
        worksheet::next_random(copy);
    // The seed is stored as the state unchanged, and ten draws on the copy must not have moved it.
    EXPECT_EQ(g.state, 1812u);
    worksheet::random_generator again = g;
    for (int i = 0; i < 10; ++i)
        worksheet::next_random(again);
    EXPECT_EQ(again, copy);
}

// A state set whole keeps its upper half, which a 16-bit seed cannot reach.
TEST(random_generator, the_upper_half_of_a_set_state_counts)
{
    worksheet::random_generator g;
    worksheet::seed_random(g, 1);
    EXPECT_EQ(g.state, 1u);
    const int from_seed = worksheet::next_random(g);
    // The lower 16 bits equal those of seed 1, so a different first draw can only come from the
    // upper half.
    g.state = 0x10001u;
    EXPECT_EQ(g.state, 0x10001u);
    EXPECT_NE(worksheet::next_random(g), from_seed);
}

} // namespace
