// The eight worksheet options: their values, defaults and entry rules, and
// the one table that says everything each face needs to know of them (the
// form's rows, the command line's flags, --help, the bash completion and the
// web page's fields).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace options {

// The values in the order of the form, each one character as typed. Every
// value always holds one of its field's accepted characters.
struct worksheet_options {
    char operation = '+';
    char pages = '1';
    char digits1 = '2';
    char digits2 = '2';
    char allow_carry = 'Y';
    char allow_borrow = 'Y';
    char allow_remainder = 'Y';
    char print_large = 'Y';

    friend bool operator==(const worksheet_options&, const worksheet_options&) = default;
};

constexpr int field_count = 8;

// One option, a row of the form. Fields that share a `flag` are one option
// of the command line whose value is theirs joined by commas, in field order
// ("--digits 3,2").
struct option_field {
    // The value in worksheet_options.
    char worksheet_options::*value;

    // What the field is called and the hint beside it, on the form
    // ("Operation", "+ - * /") and on the web page.
    const char* name;
    const char* hint;
    // The form: label and value stand on this interior row; a refused
    // character brings `refusal` to the message row.
    int row;
    const char* refusal;

    // The operation whose problems a Y/N rule shapes ('+' for carry); 0
    // for a field every operation has.
    char operation;
    // A Y/N field's words in a job's description: "with carries", "no carries".
    const char* yes_words;
    const char* no_words;

    // The characters the field takes; `folds_case`: a-z count as A-Z.
    const char* accepted;
    bool folds_case;

    // The command line and the web page: "--FLAG VALUE", "FLAG=VALUE".
    // A value is one accepted character in either case, or an alias:
    // `aliases` holds pairs, the alias and the value it stands for.
    const char* flag;
    const char* value_name; // as --help shows it: "OP", "N", "y|n"
    const char* aliases;
    const char* help;      // --help's words for the option
    const char* bad_value; // the error for a bad value, after the flag
    const char* choices;   // the values offered in completions, in order
};

extern const option_field option_fields[field_count];

// The four operations: the sign the form takes, and the name of each.
struct operation_name {
    char sign;
    const char* name; // "Addition"
};

extern const operation_name operation_names[4];

// The name of `sign`'s operation: "Subtraction" for '-'.
const char* operation_name_of(char sign);

// The Y/N field (5 to 7) whose rule shapes `sign`'s problems; 0 for none.
int rule_field_of(char sign);

// The form's row of field 1..8 before its value: the name, right-aligned
// to the colon, and the hint in brackets after the value's place:
// "      Operation:       ( + - * / )".
std::string form_label(int number);

// A value of field 1..8 as the command line and a URL write it: its alias
// when it has one ("x" for "*"), which needs no quoting, y/n in lower case.
char written_value(int number, char value);

// The field 1..8.
inline const option_field& field(int number) { return option_fields[number - 1]; }

// The value of field 1..8.
char field_value(const worksheet_options& values, int number);

// The character field 1..8 stores when `c` is typed on the form, case
// folded where the field folds it; 0 when the field refuses `c`.
char accepted_character(int number, unsigned char c);

// The character field 1..8 stores for `value` given on the command line or
// in a web query (one accepted character in either case, or an alias); 0
// when the field refuses it.
char value_from_text(int number, std::string_view value);

// Offers one keystroke (the 16-bit PC key code; only its character byte
// counts) to the field `current_field` names. An accepted character is
// stored in `values` and may advance `current_field`; the result is then
// nullptr. A refused one changes nothing, and the result is the field's
// message.
const char* enter_field_key(worksheet_options& values, std::int8_t& current_field, std::uint16_t key);

} // namespace options
