#include "options/settings.h"

#include <cstring>

worksheet_options_t worksheet_options;

const field_rule field_rules[field_count] = {
    {"      Operation:       ( + - * / )", 5, "+-*/", false, "Only +, -, *, and / are valid operations",
     &worksheet_options_t::operation},
    {"          Pages:       ( 1-9 )", 7, "123456789", false, "Only the digits from 1 - 9 are valid",
     &worksheet_options_t::pages},
    {"     Digits - 1:       ( 1-4; top number, multiplicand, dividend )", 9, "1234", false,
     "Only the digits from 1 - 4 are valid", &worksheet_options_t::digits1},
    {"     Digits - 2:       ( 1-4; bottom number, multiplier, divisor )", 11, "1234", false,
     "Only the digits from 1 - 4 are valid", &worksheet_options_t::digits2},
    {"    Allow carry:       ( Addition only )", 13, "YN", true,
     "Enter Y for problems with carry or N for problems without carry", &worksheet_options_t::allow_carry},
    {"   Allow borrow:       ( Subtraction only )", 15, "YN", true,
     "Enter Y for problems with borrowing or N for problems without borrowing",
     &worksheet_options_t::allow_borrow},
    {"Allow remainder:       ( Division only )", 17, "YN", true,
     "Enter Y for problems with remainders or N for problems without remainders",
     &worksheet_options_t::allow_remainder},
    {"    Print large:       ( Epson compatible printer needed )", 19, "YN", true,
     "Enter Y if your printer is Epson compatible for large printouts", &worksheet_options_t::print_large},
};

char field_value(const worksheet_options_t& options, int field)
{
    return (options.*field_rules[field - 1].value)[0];
}

namespace {

// After the digits of the bottom number the cursor goes to the one Y/N
// field that applies to the operation; multiplication has none.
std::int8_t field_after_digits2(char operation)
{
    switch (operation) {
    case '+': return 5;
    case '-': return 6;
    case '/': return 7;
    default: return 8;
    }
}

std::int8_t next_field(std::int8_t field)
{
    switch (field) {
    case 4: return field_after_digits2(worksheet_options.operation[0]);
    case 5:
    case 6:
    case 7: return 8;
    case 8: return 8;
    default: return static_cast<std::int8_t>(field + 1);
    }
}

} // namespace

char accepted_character(int field, unsigned char c)
{
    const field_rule& rule = field_rules[field - 1];
    if (rule.folds_case && c >= 'a' && c <= 'z')
        c = static_cast<unsigned char>(c - 32);
    if (c == 0 || std::strchr(rule.accepted, c) == nullptr)
        return 0;
    return static_cast<char>(c);
}

const char* enter_field_key(std::int8_t& current_field, std::uint16_t key)
{
    const field_rule& rule = field_rules[current_field - 1];
    const char c = accepted_character(current_field, static_cast<unsigned char>(key & 0xFF));
    if (c == 0)
        return rule.message;
    char* value = worksheet_options.*rule.value;
    value[0] = c;
    current_field = next_field(current_field);
    return nullptr;
}
