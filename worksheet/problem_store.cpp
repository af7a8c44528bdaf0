/*
 * Fills the problem store from the random sequence. Each position draws two numbers, puts the
 * larger on top, lets the options' rule adjust the pair and stores it. The order and number of
 * draws are part of the result: one draw more or less changes all later problems made from the
 * same seed.
 */
#include "worksheet/problem_store.h"

#include "worksheet/sheet_layout.h"

namespace worksheet {
namespace {

// Enough for 9999, the largest operand.
constexpr int numeral_width = 4;

// Index: digit count 0 to 4.
constexpr std::int16_t powers_of_ten[] = {1, 10, 100, 1000, 10000};

struct number_range {
    std::int16_t low;
    std::int16_t high;
};

// '2' gives 10 to 99. The digit must be '1' to '4', or the table is read out of its bounds.
number_range range_for_digits(char digits)
{
    const int d = digits - '0';
    return {powers_of_ten[d - 1], static_cast<std::int16_t>(powers_of_ten[d] - 1)};
}

// Low + 1 to high: the lowest number of a digit count is never drawn.
std::int16_t draw_in(random_generator& generator, number_range range)
{
    // For two digits this is 11 + r % 89, which gives 11 to 99.
    return static_cast<std::int16_t>(range.low + 1 + next_random(generator) % (range.high - range.low));
}

// The value right-aligned in four characters, padded with spaces.
void write_numeral(std::int16_t value, char (&numeral)[numeral_width])
{
    int rest = value;
    for (int column = numeral_width - 1; column >= 0; --column) {
        // The last column is exempt, so that 0 is written as "   0" and not as four spaces.
        const bool leading_space = rest == 0 && column != numeral_width - 1;
        numeral[column] = leading_space ? ' ' : static_cast<char>('0' + rest % 10);
        rest /= 10;
    }
}

std::int16_t read_numeral(const char (&numeral)[numeral_width])
{
    int value = 0;
    for (char c : numeral) {
        if (c != ' ')
            value = value * 10 + (c - '0');
    }
    return static_cast<std::int16_t>(value);
}

// Characters are compared and subtracted as codes, so a space counts as
// -16 after subtracting '0' and never triggers either rule.
char carry_free_digit(random_generator& generator, char top, char bottom)
{
    const int t = top - '0';
    const int b = bottom - '0';
    if (t + b <= 9)
        return bottom;
    // With a top of 9 the modulus below would be 0. Only 0 fits there, so nothing is drawn.
    if (top == '9')
        return '0';
    // Top 7 over bottom 5 makes 12, so the 5 becomes 1 + r % 2, which is 1 or 2, and the sum is at
    // most 9.
    return static_cast<char>('0' + 1 + next_random(generator) % (9 - t));
}

char borrow_free_digit(random_generator& generator, char top, char bottom)
{
    if (bottom <= top)
        return bottom;
    if (top == '0')
        return '0';
    // Top 4 over bottom 7 draws 1 to 4. A top of 0 has returned already, as it would make the
    // modulus 0.
    return static_cast<char>('0' + 1 + next_random(generator) % (top - '0'));
}

} // namespace

void rewrite_bottom_digits(char operation, random_generator& generator, std::int16_t top,
                           std::int16_t& bottom)
{
    char (*const rule)(random_generator&, char, char) =
        operation == '+' ? carry_free_digit : borrow_free_digit;
    char top_numeral[numeral_width];
    char bottom_numeral[numeral_width];
    write_numeral(top, top_numeral);
    write_numeral(bottom, bottom_numeral);
    // Draws run from the thousands to the units. A replaced digit is always smaller than the old
    // one, so the bottom stays at or below the top.
    for (int column = 0; column < numeral_width; ++column)
        bottom_numeral[column] = rule(generator, top_numeral[column], bottom_numeral[column]);
    bottom = read_numeral(bottom_numeral);
}

void apply_problem_rules(const options::worksheet_options& options, random_generator& generator,
                         std::int16_t& top, std::int16_t& bottom)
{
    const char operation = options.operation;
    if (operation == '/' && options.allow_remainder == 'N') {
        // 47 over 5 becomes 45. The bottom must not be 0; drawn numbers are at least 2.
        top = static_cast<std::int16_t>(top - top % bottom);
        return;
    }
    const bool carry_free = operation == '+' && options.allow_carry == 'N';
    const bool borrow_free = operation == '-' && options.allow_borrow == 'N';
    if (carry_free || borrow_free)
        rewrite_bottom_digits(operation, generator, top, bottom);
}

void generate_problems(const options::worksheet_options& options, random_generator& generator,
                       problem_store& store)
{
    const number_range first_range = range_for_digits(options.digits1);
    const number_range second_range = range_for_digits(options.digits2);
    for (int position = 0; position < page_count(options) * problems_per_store_page; ++position) {
        // The first number, then the second, then whatever the rule draws.
        const std::int16_t a = draw_in(generator, first_range);
        const std::int16_t b = draw_in(generator, second_range);
        std::int16_t top = a > b ? a : b;
        std::int16_t bottom = a > b ? b : a;
        apply_problem_rules(options, generator, top, bottom);
        store.put(position, {top, bottom});
    }
}

} // namespace worksheet
