/*
 * Tests how a sheet's problems are made: two numbers are drawn for each problem, the larger
 * becomes the top, and the rule of the chosen operation may then rewrite one of them. Since all
 * draws come from one seeded generator, the tests can fix exact results and also count how many
 * draws a step takes. Broader tests run through the option combinations and check what must hold
 * for any seed. Options and seed have to be set before generate_problems, which leaves the
 * generator where the last draw put it.
 */
#include "worksheet_test_support.h"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using problem_generation = worksheet_state;

struct expected_problem {
    int position;
    int top;
    int bottom;
};

struct seeded_case {
    const char* name;
    char operation;
    char digits1;
    char digits2;
    char allow_carry;
    std::vector<expected_problem> problems;
};

// Seeded with 1, the draws are 41, 18467, 6334, 26500, ...
const seeded_case seeded_cases[] = {
    {"defaults", '+', '2', '2', 'Y', {{0, 55, 52}, {1, 78, 26}, {2, 71, 45}}},
    {"no carries", '+', '2', '2', 'N', {{0, 55, 32}, {1, 78, 11}, {2, 95, 1}}},
    // First number 2 + 41 mod 8, second 1001 + 18467 mod 8999; then 8 and 9503.
    {"one digit, then four", '*', '1', '4', 'Y', {{0, 1470, 3}, {1, 9503, 8}}},
};

TEST_F(problem_generation, seed_one_examples)
{
    for (const seeded_case& c : seeded_cases) {
        // No seed is set in this loop: the expected numbers depend on SetUp leaving the generator
        // seeded with 1.
        SetUp();
        worksheet_options.operation = c.operation;
        worksheet_options.digits1 = c.digits1;
        worksheet_options.digits2 = c.digits2;
        worksheet_options.allow_carry = c.allow_carry;
        generate_problems();
        for (const expected_problem& p : c.problems) {
            EXPECT_EQ(top_at(p.position), p.top) << c.name << ", position " << p.position;
            EXPECT_EQ(bottom_at(p.position), p.bottom) << c.name << ", position " << p.position;
        }
    }
}

// One ordered problem under the options' rules. Seeded with 1, so a rule
// that draws gets 41, then 18467, ...; `draws` is how many it must take.
struct rule_case {
    const char* name;
    char operation;
    char allow_carry;
    char allow_borrow;
    char allow_remainder;
    std::int16_t top;
    std::int16_t bottom;
    std::int16_t expected_top;
    std::int16_t expected_bottom;
    int draws;
};

// A bottom digit that breaks the rule is replaced by 1 + draw mod limit, where the limit is 9
// minus the top digit for carries and the top digit itself for borrows. With a limit of 0 the
// digit becomes 0 and nothing is drawn. For 58 + 56 the tens give 1 + 41 mod 4 = 2 and the units 1
// + 18467 mod 1 = 1, hence 21 after two draws.
const rule_case rule_cases[] = {
    {"carry: top digit 9 zeroes the column", '+', 'N', 'Y', 'Y', 95, 62, 95, 2, 0},
    {"carry: equal numbers of nines", '+', 'N', 'Y', 'Y', 90, 90, 90, 0, 0},
    {"carry: 1 + 41 mod 4 in the tens", '+', 'N', 'Y', 'Y', 55, 52, 55, 22, 1},
    {"carry: each column drawn", '+', 'N', 'Y', 'Y', 88, 77, 88, 11, 2},
    {"carry: tens draw before units", '+', 'N', 'Y', 'Y', 58, 56, 58, 21, 2},
    {"carry: top of 9 over one digit", '+', 'N', 'Y', 'Y', 9, 7, 9, 0, 0},
    {"carry: spaces never count", '+', 'N', 'Y', 'Y', 1000, 9, 1000, 9, 0},
    {"carry: allowed", '+', 'Y', 'N', 'N', 95, 62, 95, 62, 0},
    {"borrow: top digit 0 zeroes the column", '-', 'Y', 'N', 'Y', 80, 47, 80, 40, 0},
    {"borrow: zeros over nines", '-', 'Y', 'N', 'Y', 200, 99, 200, 0, 0},
    {"borrow: 1 + 41 mod 5 in the units", '-', 'Y', 'N', 'Y', 1005, 999, 1005, 2, 1},
    {"borrow: no digit larger", '-', 'Y', 'N', 'Y', 4321, 4321, 4321, 4321, 0},
    {"borrow: 41 mod 3, 18467 mod 2, 6334 mod 3 from the left", '-', 'Y', 'N', 'Y', 2323, 1999, 2323, 1322,
     3},
    {"borrow: allowed", '-', 'N', 'Y', 'N', 80, 47, 80, 47, 0},
    {"remainder: largest multiple", '/', 'Y', 'Y', 'N', 97, 12, 96, 12, 0},
    {"remainder: top leaves its digit range", '/', 'Y', 'Y', 'N', 1001, 999, 999, 999, 0},
    {"remainder: already exact", '/', 'Y', 'Y', 'N', 20, 5, 20, 5, 0},
    {"remainder: allowed", '/', 'N', 'N', 'Y', 97, 12, 97, 12, 0},
    {"multiplication has no rule", '*', 'N', 'N', 'N', 97, 12, 97, 12, 0},
};

TEST_F(problem_generation, rules_for_one_problem)
{
    seed_random(1);
    std::vector<int> sequence;
    // Four values are enough: no case takes more than three draws, and the one after them is
    // compared as well.
    for (int i = 0; i < 4; ++i)
        sequence.push_back(next_random());

    for (const rule_case& c : rule_cases) {
        worksheet_options.operation = c.operation;
        worksheet_options.allow_carry = c.allow_carry;
        worksheet_options.allow_borrow = c.allow_borrow;
        worksheet_options.allow_remainder = c.allow_remainder;
        seed_random(1);
        std::int16_t top = c.top;
        std::int16_t bottom = c.bottom;
        worksheet::apply_problem_rules(worksheet_options, generator, top, bottom);
        EXPECT_EQ(top, c.expected_top) << c.name;
        EXPECT_EQ(bottom, c.expected_bottom) << c.name;
        // The next value shows how far the rule moved the generator. After two draws it must be
        // sequence[2], so a draw too many or too few is noticed even when the numbers come out
        // right.
        EXPECT_EQ(next_random(), sequence[static_cast<std::size_t>(c.draws)])
            << c.name << ": expected " << c.draws << " draws";
    }
}

TEST_F(problem_generation, borrow_rewrite_gives_a_one_digit_bottom_of_at_most_five)
{
    worksheet_options.operation = '-';
    for (std::uint16_t seed = 0; seed < 200; ++seed) {
        seed_random(seed);
        std::int16_t bottom = 999;
        // The zeros in 1005 turn the hundreds and tens of 999 into 0, and the units become 1 +
        // draw mod 5, which stays between 1 and 5.
        worksheet::rewrite_bottom_digits(worksheet_options.operation, generator, 1005, bottom);
        EXPECT_GE(bottom, 1);
        EXPECT_LE(bottom, 5);
    }
}

// The four numerals of a value right-aligned in four characters.
std::string numeral(int value)
{
    // The value has to lie between 0 and 9999. With more than four characters the unsigned 4 -
    // text.size() would wrap round to a huge count.
    std::string text = std::to_string(value);
    return std::string(4 - text.size(), ' ') + text;
}

struct option_set {
    char operation;
    char digits1;
    char digits2;
    char allow_carry;
    char allow_borrow;
    char allow_remainder;
};

// Builds 4 operations * 4 * 4 digit counts * 8 flag patterns = 512 sets. Bits 0, 1 and 2 of flags
// turn carry, borrow and remainder to "N".
std::vector<option_set> all_option_sets()
{
    std::vector<option_set> sets;
    for (char operation : std::string("+-*/"))
        for (char digits1 : std::string("1234"))
            for (char digits2 : std::string("1234"))
                for (int flags = 0; flags < 8; ++flags)
                    sets.push_back({operation, digits1, digits2, flags & 1 ? 'N' : 'Y', flags & 2 ? 'N' : 'Y',
                                    flags & 4 ? 'N' : 'Y'});
    return sets;
}

void apply(options::worksheet_options& worksheet_options, const option_set& o, int pages)
{
    worksheet_options.operation = o.operation;
    // The option holds a digit character, so pages has to be from 1 to 9.
    worksheet_options.pages = static_cast<char>('0' + pages);
    worksheet_options.digits1 = o.digits1;
    worksheet_options.digits2 = o.digits2;
    worksheet_options.allow_carry = o.allow_carry;
    worksheet_options.allow_borrow = o.allow_borrow;
    worksheet_options.allow_remainder = o.allow_remainder;
}

// Lowest and highest number drawn for a digit count.
int lowest_drawn(char digits)
{
    // The index is the digit character minus '1', so digits must be '1' to '4'. The lows leave out
    // 1, 10, 100 and 1000.
    const int lows[] = {2, 11, 101, 1001};
    return lows[digits - '1'];
}
int highest_drawn(char digits)
{
    const int highs[] = {9, 99, 999, 9999};
    return highs[digits - '1'];
}

TEST_F(problem_generation, invariants_over_seeds_and_all_options)
{
    for (const option_set& o : all_option_sets()) {
        const bool carry_free = o.operation == '+' && o.allow_carry == 'N';
        const bool borrow_free = o.operation == '-' && o.allow_borrow == 'N';
        const bool exact_division = o.operation == '/' && o.allow_remainder == 'N';
        // Tells whether a rule may have changed the drawn numbers; the range checks below are
        // relaxed only for the number that the rule rewrites.
        const bool ruled = carry_free || borrow_free || exact_division;
        // The ranges of different digit counts do not overlap, so the number with more digits is
        // always the larger one and ends up on top.
        const char larger_digits = o.digits1 > o.digits2 ? o.digits1 : o.digits2;
        const char smaller_digits = o.digits1 > o.digits2 ? o.digits2 : o.digits1;
        for (std::uint16_t seed = 0; seed < 6; ++seed) {
            apply(worksheet_options, o, 9);
            seed_random(static_cast<std::uint16_t>(seed * 7919 + 3));
            generate_problems();
            const std::string where = std::string("op ") + o.operation + " digits " + o.digits1 + o.digits2 +
                                      " carry " + o.allow_carry + " borrow " + o.allow_borrow +
                                      " remainder " + o.allow_remainder + " seed " + std::to_string(seed);
            for (int position = 0; position < 180; ++position) {
                const int top = top_at(position);
                const int bottom = bottom_at(position);
                // These bounds come first because numeral and the remainder check further down
                // rely on them.
                ASSERT_LE(0, bottom) << where;
                ASSERT_LE(bottom, top) << where;
                ASSERT_LE(top, 9999) << where;
                // A rule for addition or subtraction can bring the bottom down to 0, as with 90 +
                // 90; the other two operations keep the drawn number, which is at least 2.
                if (o.operation == '*' || o.operation == '/') {
                    ASSERT_GE(bottom, 2) << where;
                }
                // The carry and borrow rules rewrite only the bottom, so the top must still lie in
                // its drawn range.
                if (!ruled || carry_free || borrow_free) {
                    ASSERT_GE(top, lowest_drawn(larger_digits)) << where;
                    ASSERT_LE(top, highest_drawn(larger_digits)) << where;
                }
                // Exact division lowers the top instead, possibly out of its range (1001 over 999
                // becomes 999), and leaves the bottom as drawn.
                if (!ruled || exact_division) {
                    ASSERT_GE(bottom, lowest_drawn(smaller_digits)) << where;
                    ASSERT_LE(bottom, highest_drawn(smaller_digits)) << where;
                }
                if (exact_division) {
                    ASSERT_EQ(top % bottom, 0) << where << " " << top << "/" << bottom;
                }
                const std::string t = numeral(top);
                const std::string b = numeral(bottom);
                for (int column = 0; column < 4; ++column) {
                    // Leading blanks of the bottom stand for no digit. Where the bottom has a
                    // digit the top has one too, because it is never the smaller number.
                    if (b[column] == ' ')
                        continue;
                    if (carry_free) {
                        ASSERT_LE((t[column] - '0') + (b[column] - '0'), 9) << where << " " << t << "+" << b;
                    }
                    if (borrow_free) {
                        ASSERT_LE(b[column], t[column]) << where << " " << t << "-" << b;
                    }
                }
            }
        }
    }
}

// Each Y/N option acts only on its own operation: a job whose other two
// options say "N" draws exactly the problems of the same job with all "Y".
TEST_F(problem_generation, options_of_other_operations_change_nothing)
{
    const struct {
        char operation;
        char allow_carry;
        char allow_borrow;
        char allow_remainder;
    } cases[] = {
        {'+', 'Y', 'N', 'N'},
        {'-', 'N', 'Y', 'N'},
        {'/', 'N', 'N', 'Y'},
        {'*', 'N', 'N', 'N'},
    };
    for (const auto& c : cases) {
        const option_set all_yes{c.operation, '3', '2', 'Y', 'Y', 'Y'};
        const option_set others_no{c.operation, '3', '2', c.allow_carry, c.allow_borrow, c.allow_remainder};
        apply(worksheet_options, all_yes, 9);
        seed_random(4242);
        generate_problems();
        // Holds top and bottom in turn, so position p is found at 2p and 2p + 1.
        std::vector<int> expected;
        for (int position = 0; position < 180; ++position) {
            expected.push_back(top_at(position));
            expected.push_back(bottom_at(position));
        }
        apply(worksheet_options, others_no, 9);
        seed_random(4242);
        generate_problems();
        for (int position = 0; position < 180; ++position) {
            EXPECT_EQ(top_at(position), expected[2 * static_cast<std::size_t>(position)]) << c.operation;
            EXPECT_EQ(bottom_at(position), expected[2 * static_cast<std::size_t>(position) + 1])
                << c.operation;
        }
    }
}

TEST_F(problem_generation, fills_twenty_problems_a_page_and_keeps_the_rest)
{
    for (int pages = 1; pages <= 9; ++pages) {
        SetUp();
        // Generated numbers are never negative, so -1 marks the positions that were not written.
        for (int position = 0; position < 180; ++position)
            put_problem(position, -1, -1);
        apply(worksheet_options, {'/', '2', '2', 'Y', 'Y', 'Y'}, pages);
        generate_problems();
        for (int position = 0; position < 180; ++position) {
            // Twenty problems are made for each page even in division, although its pages show
            // only fifteen.
            const bool filled = position < 20 * pages;
            EXPECT_EQ(top_at(position) != -1, filled) << pages << " pages, position " << position;
            EXPECT_EQ(bottom_at(position) != -1, filled) << pages << " pages, position " << position;
        }
        // Two draws a problem and no rule: the sequence has moved on by 40 a page.
        seed_random(1);
        for (int i = 0; i < 40 * pages; ++i)
            next_random();
        const int expected_next = next_random();
        seed_random(1);
        apply(worksheet_options, {'/', '2', '2', 'Y', 'Y', 'Y'}, pages);
        generate_problems();
        EXPECT_EQ(next_random(), expected_next) << pages << " pages";
    }
}

TEST_F(problem_generation, more_bottom_digits_than_top_digits_put_the_longer_number_on_top)
{
    apply(worksheet_options, {'*', '1', '4', 'Y', 'Y', 'Y'}, 9);
    seed_random(77);
    generate_problems();
    for (int position = 0; position < 180; ++position) {
        EXPECT_GE(top_at(position), 1001);
        EXPECT_LE(bottom_at(position), 9);
        EXPECT_GE(bottom_at(position), 2);
    }
}

} // namespace
