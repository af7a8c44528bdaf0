// The problems of a print job and their generation from the options.
#pragma once

#include <cstdint>

constexpr int store_pages = 9;
constexpr int problems_per_store_page = 20;

// Page after page, problem k of page p at [p][k]; the larger operand of each
// problem on top. A job fills the first `pages` pages and leaves the rest as
// an earlier job left them.
extern std::int16_t top_numbers[store_pages][problems_per_store_page];
extern std::int16_t bottom_numbers[store_pages][problems_per_store_page];

// The store read as one sequence of 180 positions, 20 per page.
inline std::int16_t top_at(int position)
{
    return top_numbers[position / problems_per_store_page][position % problems_per_store_page];
}
inline std::int16_t bottom_at(int position)
{
    return bottom_numbers[position / problems_per_store_page][position % problems_per_store_page];
}

// Rewrites the bottom's digits, column by column, so that the problem needs
// no carry ("+" in `operation`) or no borrow (any other operation). Draws one
// random number for each column it replaces with a nonzero random digit.
// Requires 0 <= bottom <= top <= 9999. The top is never changed.
void rewrite_bottom_digits(std::int16_t top, std::int16_t& bottom);

// Applies to one ordered problem the rule that the options call for: the
// no-remainder rule for "/" with allow_remainder "N", the digit rewrite for
// "+" with allow_carry "N" or "-" with allow_borrow "N", nothing otherwise.
void apply_problem_rules(std::int16_t& top, std::int16_t& bottom);

// Fills 20 problems for each of the `pages` pages from the random sequence,
// with the number ranges that `digits1` and `digits2` give.
void generate_problems();
