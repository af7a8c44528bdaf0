/*
 * Checks the way from terminal bytes to key codes in two steps: the code of a single character,
 * plain or with Alt, and then parse_key, which finds the first key in a buffer and says how many
 * bytes it used. Each parse row is a separate call with its own buffer, so nothing carries over
 * between rows and their order does not matter.
 */
#include "key_table.h"
#include "keys/pc_key.h"

#include <gtest/gtest.h>

namespace {

// Characters typed with the same key share the high byte: '=' is 0x0D3D and '+' is 0x0D2B, 'y' is
// 0x1579 and 'Y' is 0x1559. The low byte tells them apart. 0x08 and 0x7F both give 0x0E08, so
// either byte a terminal sends for Backspace is one key.
TEST(key_table, characters_carry_their_us_keyboard_scan_codes)
{
    const struct {
        unsigned char c;
        std::uint16_t code;
    } cases[] = {
        {'a', 0x1E61},
        {'A', 0x1E41},
        {'z', 0x2C7A},
        {'q', 0x1071},
        {'m', 0x326D},
        {'+', 0x0D2B},
        {'=', 0x0D3D},
        {'-', 0x0C2D},
        {'*', 0x092A},
        {'/', 0x352F},
        {'7', 0x0837},
        {'1', 0x0231},
        {'0', 0x0B30},
        {'9', 0x0A39},
        {' ', 0x3920},
        {'y', 0x1579},
        {'Y', 0x1559},
        {'n', 0x316E},
        {'N', 0x314E},
        {'~', 0x297E},
        {'?', 0x353F},
        {'"', 0x2822},
        {'|', 0x2B7C},
        {'}', 0x1B7D},
        // Control characters.
        {0x08, 0x0E08},
        {0x7F, 0x0E08},
        {0x09, 0x0F09},
        {0x0D, 0x1C0D},
        {0x0A, 0x1C0A},
        {0x1B, 0x011B},
        {0x01, 0x1E01},
        {0x03, 0x2E03},
        {0x1A, 0x2C1A},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pc_key_for_char(c.c), c.code) << "character " << int(c.c);
}

TEST(key_table, every_printable_character_keeps_its_code_in_the_low_byte)
{
    // Covers 0x20 to 0x7E. 0x7F is left out because its code ends in 0x08.
    for (int c = 0x20; c < 0x7F; ++c) {
        const std::uint16_t code = pc_key_for_char(static_cast<unsigned char>(c));
        EXPECT_EQ(code & 0xFF, c);
        EXPECT_NE(code >> 8, 0) << c;
    }
    // Both ends of the range above ASCII, where no character has a code.
    EXPECT_EQ(pc_key_for_char(0x80), pc_key::none);
    EXPECT_EQ(pc_key_for_char(0xFF), pc_key::none);
}

// The low byte is 0 because Alt yields no character. A digit does not keep its plain scan code:
// '0' is 0x0B30 alone but 0x8100 with Alt. '[' has no such code, which is why escape and '[' with
// nothing after them are dropped in the parse rows.
TEST(key_table, alt_keys)
{
    const struct {
        unsigned char c;
        std::uint16_t code;
    } cases[] = {
        {'d', 0x2000}, {'D', 0x2000}, {'x', 0x2D00}, {'a', 0x1E00},
        {'1', 0x7800}, {'0', 0x8100}, {'=', 0x8300}, {'[', pc_key::none},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pc_key_for_alt_char(c.c), c.code) << c.c;
}

struct parse_case {
    const char* name;
    // Refers to the literal in the row without copying it; a string built at run time would be
    // gone before the test reads it.
    std::string_view bytes;
    // Changes the outcome for the same bytes: a lone escape is incomplete while more may come, and
    // the Esc key once nothing can.
    bool complete; // no more bytes will come
    bool utf8;
    parsed_key::kind what;
    // Counts the bytes used, not those given. The mouse report row has 7 bytes, of which escape,
    // '[', 'M' and three data bytes are taken, 6 in all, and the 'a' stays.
    std::size_t length;
    std::uint16_t code; // for keys
};

using kind = parsed_key::kind;

// How much of the input makes the first key, and what it is: whole
// sequences, timing (incomplete until no more bytes can come) and the bytes
// that break a sequence off.
const parse_case parse_cases[] = {
    {"esc_waits_for_more", "\033", false, true, kind::incomplete, 0, 0},
    {"lone_esc", "\033", true, true, kind::key, 1, pc_key::esc},
    {"esc_then_esc_is_esc", "\033\033", true, true, kind::key, 1, pc_key::esc},
    {"esc_esc_waits_for_more", "\033\033", false, true, kind::incomplete, 0, 0},
    {"csi_start_waits_for_more", "\033[", false, true, kind::incomplete, 0, 0},
    {"alt_bracket_has_no_code", "\033[", true, true, kind::dropped, 2, 0},
    {"csi_parameters_wait_for_the_final_byte", "\033[15;2", false, true, kind::incomplete, 0, 0},
    {"cut_off_sequence_is_dropped", "\033[15;2", true, true, kind::dropped, 6, 0},
    {"sequence_ends_at_its_final_byte", "\033[1~x", false, true, kind::key, 4, pc_key::home},
    {"control_character_breaks_a_sequence_off", "\033[1\r", false, true, kind::dropped, 3, 0},
    {"alt_letter", "\033d", false, true, kind::key, 2, pc_key::alt_d},
    {"alt_capital_letter", "\033D", false, true, kind::key, 2, pc_key::alt_d},
    {"alt_o_once_nothing_follows", "\033O", true, true, kind::key, 2, 0x1800},
    {"ss3_waits_for_more", "\033O", false, true, kind::incomplete, 0, 0},
    {"alt_enter", "\033\r", false, true, kind::dropped, 2, 0},
    {"alt_backspace", "\033\x7f", false, true, kind::dropped, 2, 0},
    {"alt_with_a_utf8_character", "\033\xc3\xa9", false, true, kind::dropped, 3, 0},
    {"alt_with_half_a_utf8_character_waits", "\033\xc3", false, true, kind::incomplete, 0, 0},
    {"alt_with_a_sequence", "\033\033[A", false, true, kind::dropped, 4, 0},
    {"x10_mouse_report_takes_three_bytes_of_any_value",
     "\033[M \xff\xff"
     "a",
     false, true, kind::dropped, 6, 0},
    {"x10_mouse_report_waits_for_its_bytes", "\033[M ", false, true, kind::incomplete, 0, 0},
    {"sgr_mouse_report", "\033[<0;10;5Ma", false, true, kind::dropped, 10, 0},
    {"linux_console_f1", "\033[[A", false, true, kind::key, 4, pc_key::f1},
    {"rxvt_dollar_ends_a_sequence", "\033[2$a", false, true, kind::dropped, 4, 0},
    {"ctrl_up", "\033[1;5A", false, true, kind::key, 6, 0x8D00},
    {"shift_f5", "\033[15;2~", false, true, kind::key, 7, 0x5800},
    {"shift_f1_from_older_xterms", "\033O2P", false, true, kind::key, 4, 0x5400},
    {"shift_f1", "\033[1;2P", false, true, kind::key, 6, 0x5400},
    {"ctrl_shift_up_has_no_code", "\033[1;6A", false, true, kind::dropped, 6, 0},
    {"focus_report", "\033[I", false, true, kind::dropped, 3, 0},
    {"utf8_character_is_one_key_without_a_code", "\xc3\xa4", false, true, kind::key, 2, pc_key::none},
    {"half_a_utf8_character_waits", "\xc3", false, true, kind::incomplete, 0, 0},
    {"half_a_utf8_character_is_dropped", "\xc3", true, true, kind::dropped, 1, 0},
    {"stray_continuation_byte",
     "\x80"
     "a",
     false, true, kind::dropped, 1, 0},
    {"eight_bit_character_outside_utf8", "\xe4", false, false, kind::key, 1, pc_key::none},
    {"plain_character", "a", false, true, kind::key, 1, 0x1E61},
};

// A modifier changes the code, not the way the end is found: "\033[1;5A" takes 6 bytes and gives
// 0x8D00, and "\033[1;6A" also takes 6 but is dropped, as that combination has no code.
TEST(key_parser, takes_the_first_key)
{
    for (const parse_case& c : parse_cases) {
        const parsed_key got = parse_key(c.bytes, c.complete, c.utf8);
        EXPECT_EQ(got.what, c.what) << c.name;
        EXPECT_EQ(got.length, c.length) << c.name;
        // Rows that are dropped or incomplete carry a 0 that means nothing, so their code is not
        // compared.
        if (c.what == kind::key) {
            EXPECT_EQ(got.code, c.code) << c.name;
        }
    }
}

} // namespace
