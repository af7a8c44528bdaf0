// The problems a job generates and the rules that shape them.
#pragma once

#include "options/settings.h"
#include "worksheet/random.h"

#include <cstdint>

namespace worksheet {

constexpr int store_pages = 9;
constexpr int problems_per_store_page = 20;
constexpr int store_positions = store_pages * problems_per_store_page;

// One problem: the larger operand on top (augend, minuend, multiplicand,
// dividend), the smaller below.
struct problem {
    std::int16_t top = 0;
    std::int16_t bottom = 0;

    friend bool operator==(const problem&, const problem&) = default;
};

// Page after page, problem k of page p at [p][k]; read as one sequence of
// 180 positions, problem k of page p stands at 20 * p + k.
struct problem_store {
    std::int16_t top_numbers[store_pages][problems_per_store_page] = {};
    std::int16_t bottom_numbers[store_pages][problems_per_store_page] = {};

    problem at(int position) const
    {
        const int page = position / problems_per_store_page;
        const int slot = position % problems_per_store_page;
        return {top_numbers[page][slot], bottom_numbers[page][slot]};
    }
    void put(int position, problem p)
    {
        const int page = position / problems_per_store_page;
        const int slot = position % problems_per_store_page;
        top_numbers[page][slot] = p.top;
        bottom_numbers[page][slot] = p.bottom;
    }
};

// Rewrites the bottom's digits, column by column, so that the problem needs
// no carry (`operation` "+") or no borrow (any other operation). Draws one
// random number for each column it replaces with a nonzero random digit.
// Requires 0 <= bottom <= top <= 9999. The top is never changed.
void rewrite_bottom_digits(char operation, random_generator& generator, std::int16_t top,
                           std::int16_t& bottom);

// Applies to one ordered problem the rule that the options call for: the
// no-remainder rule for "/" with allow_remainder "N", the digit rewrite for
// "+" with allow_carry "N" or "-" with allow_borrow "N", nothing otherwise.
void apply_problem_rules(const options::worksheet_options& options, random_generator& generator,
                         std::int16_t& top, std::int16_t& bottom);

// Fills 20 problems for each of the options' pages from the generator, with
// the number ranges that digits1 and digits2 give. Positions past those
// pages are left as they were.
void generate_problems(const options::worksheet_options& options, random_generator& generator,
                       problem_store& store);

} // namespace worksheet
