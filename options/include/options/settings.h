// The eight worksheet options, their defaults and the rule by which a
// keystroke typed on the form changes one of them.
#pragma once

#include <cstdint>

// Each value is a one-character string, the character and its terminator.
struct worksheet_options_t {
    char operation[2] = "+";
    char pages[2] = "1";
    char digits1[2] = "2";
    char digits2[2] = "2";
    char allow_carry[2] = "Y";
    char allow_borrow[2] = "Y";
    char allow_remainder[2] = "Y";
    char print_large[2] = "Y";
};

extern worksheet_options_t worksheet_options;

constexpr int field_count = 8;

// One row of the form: where its label stands, which characters it takes
// and what it says when it refuses one. The field number is the index + 1.
struct field_rule {
    const char* label;
    int row;              // interior row of the label and value
    const char* accepted; // the characters the field takes
    bool folds_case;      // a-z count as A-Z (the Y/N fields)
    const char* message;  // shown when a character is refused
    char (worksheet_options_t::*value)[2];
};

extern const field_rule field_rules[field_count];

// The value shown in field 1..8.
char field_value(const worksheet_options_t& options, int field);

// The character field 1..8 stores when `c` is typed on it, case folded
// where the field folds it; 0 when the field refuses `c`.
char accepted_character(int field, unsigned char c);

// Offers one keystroke (the 16-bit PC key code; only its character byte
// counts) to the field `current_field` names. An accepted character is
// stored and may advance `current_field`; the result is then nullptr.
// A refused one changes nothing and the result is the field's message.
const char* enter_field_key(std::int8_t& current_field, std::uint16_t key);
