/*
 * Holds the option table and the functions that read it, so that form, command line and web page
 * share one set of rules. Fields are numbered from 1, and a number outside 1 to 8 would index past
 * the table, since nothing here checks it. Typed keys and text values both end in
 * accepted_character, which folds case and tests the accepted set; text values pass through the
 * aliases first. enter_field_key stores an accepted key and then moves the cursor by the operation
 * already chosen.
 */
#include "options/settings.h"

#include <cstdio>
#include <cstring>

namespace options {

// The order is the field number less one. next_field and field_after_digits2 name fields 4 to 8 by
// number, so moving a row means changing them too.
const option_field option_fields[field_count] = {
    {&worksheet_options::operation, "Operation", "+ - * /", 5, "Only +, -, *, and / are valid operations", 0,
     nullptr, nullptr, "+-*/", false, "operation", "OP",
     // "x" is how the pages print multiplication, and a shell leaves it
     // alone where it would expand "*".
     "x*", "+ - x * or /  (x and * both multiply)", "must be +, -, x, * or /", "+ - x /"},
    {&worksheet_options::pages, "Pages", "1-9", 7, "Only the digits from 1 - 9 are valid", 0, nullptr,
     nullptr, "123456789", false, "pages", "N", "", "worksheet pages, 1 to 9", "must be 1 to 9",
     "1 2 3 4 5 6 7 8 9"},
    {&worksheet_options::digits1, "Digits - 1", "1-4; top number, multiplicand, dividend", 9,
     "Only the digits from 1 - 4 are valid", 0, nullptr, nullptr, "1234", false, "digits", "TOP,BOTTOM", "",
     "digits of the two numbers, 1 to 4 each", "must be TOP,BOTTOM with each 1 to 4, such as 3,2", "1 2 3 4"},
    {&worksheet_options::digits2, "Digits - 2", "1-4; bottom number, multiplier, divisor", 11,
     "Only the digits from 1 - 4 are valid", 0, nullptr, nullptr, "1234", false, "digits", "TOP,BOTTOM", "",
     "digits of the two numbers, 1 to 4 each", "must be TOP,BOTTOM with each 1 to 4, such as 3,2", "1 2 3 4"},
    {&worksheet_options::allow_carry, "Allow carry", "Addition only", 13,
     "Enter Y for problems with carry or N for problems without carry", '+', "with carries", "no carries",
     "YN", true, "carry", "y|n", "", "addition problems may carry", "must be y or n", "y n"},
    {&worksheet_options::allow_borrow, "Allow borrow", "Subtraction only", 15,
     "Enter Y for problems with borrowing or N for problems without borrowing", '-', "with borrowing",
     "no borrowing", "YN", true, "borrow", "y|n", "", "subtraction problems may borrow", "must be y or n",
     "y n"},
    {&worksheet_options::allow_remainder, "Allow remainder", "Division only", 17,
     "Enter Y for problems with remainders or N for problems without remainders", '/', "with remainders",
     "no remainders", "YN", true, "remainder", "y|n", "", "division problems may leave a remainder",
     "must be y or n", "y n"},
    {&worksheet_options::print_large, "Print large", "Epson compatible printer needed", 19,
     "Enter Y if your printer is Epson compatible for large printouts", 0, nullptr, nullptr, "YN", true,
     "large", "y|n", "", "worksheet pages in double width", "must be y or n", "y n"},
};

const operation_name operation_names[4] = {
    {'+', "Addition"},
    {'-', "Subtraction"},
    {'*', "Multiplication"},
    {'/', "Division"},
};

const char* operation_name_of(char sign)
{
    for (const operation_name& operation : operation_names)
        if (operation.sign == sign)
            return operation.name;
    // A sign that is not in the table gets the name "Addition", so the result is never null.
    return operation_names[0].name;
}

// Finds '-' at field 6 and nothing for '*'. A sign of 0 would match field 1, because fields
// without an operation hold 0.
int rule_field_of(char sign)
{
    for (int number = 1; number <= field_count; ++number)
        if (field(number).operation == sign)
            return number;
    return 0;
}

std::string form_label(int number)
{
    const option_field& f = field(number);
    char row[96];
    // snprintf cuts a row that would pass 95 characters.
    std::snprintf(row, sizeof row, "%15s:       ( %s )", f.name, f.hint);
    return row;
}

char written_value(int number, char value)
{
    const std::string_view aliases = field(number).aliases;
    // Reads the pairs backwards, from value to alias: with "x*", '*' becomes 'x'. An empty list
    // skips the loop.
    for (std::size_t i = 0; i + 1 < aliases.size(); i += 2)
        if (aliases[i + 1] == value)
            return aliases[i];
    if (field(number).folds_case && value >= 'A' && value <= 'Z')
        return static_cast<char>(value - 'A' + 'a');
    return value;
}

char field_value(const worksheet_options& values, int number) { return values.*field(number).value; }

namespace {

// After the digits of the bottom number the cursor goes to the one Y/N
// field that applies to the operation; multiplication has none.
std::int8_t field_after_digits2(char operation)
{
    const int rule = rule_field_of(operation);
    return static_cast<std::int8_t>(rule != 0 ? rule : 8);
}

std::int8_t next_field(const worksheet_options& values, std::int8_t number)
{
    switch (number) {
    // '+' leads to field 5, '-' to 6, '/' to 7, and '*' straight to 8.
    case 4: return field_after_digits2(values.operation);
    case 5:
    case 6:
    case 7:
    // The last field leads to itself, so the cursor stays there for further changes.
    case 8: return 8;
    default: return static_cast<std::int8_t>(number + 1);
    }
}

} // namespace

char accepted_character(int number, unsigned char c)
{
    const option_field& f = field(number);
    if (f.folds_case && c >= 'a' && c <= 'z')
        c = static_cast<unsigned char>(c - 32);
    // strchr also finds the terminating null, so 0 needs its own test or it would pass as
    // accepted.
    if (c == 0 || std::strchr(f.accepted, c) == nullptr)
        return 0;
    return static_cast<char>(c);
}

char value_from_text(int number, std::string_view value)
{
    if (value.size() != 1)
        return 0;
    const std::string_view aliases = field(number).aliases;
    for (std::size_t i = 0; i + 1 < aliases.size(); i += 2) {
        // Only this path knows aliases: "x" gives '*' here, while an 'x' typed on the form is
        // refused.
        if (aliases[i] == value[0])
            return aliases[i + 1];
    }
    return accepted_character(number, static_cast<unsigned char>(value[0]));
}

const char* enter_field_key(worksheet_options& values, std::int8_t& current_field, std::uint16_t key)
{
    // Keys whose character byte is 0 are refused like any wrong character.
    const char c = accepted_character(current_field, static_cast<unsigned char>(key & 0xFF));
    if (c == 0)
        return field(current_field).refusal;
    // Stored before the cursor moves, as current_field still names the field that was typed into.
    values.*field(current_field).value = c;
    current_field = next_field(values, current_field);
    return nullptr;
}

} // namespace options
