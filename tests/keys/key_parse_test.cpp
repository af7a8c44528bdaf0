/*
 * Compares key reading, stage by stage, with tables of expected results. Single characters become
 * 16-bit codes first; then parse_key takes the first key, or the first bytes to throw away, from
 * one buffer. The same call is then told that its buffer begins inside an unfinished sequence, and
 * last a key_decoder gets whole series of reads. What parse_key leaves open comes back in its
 * result and goes in again as an argument, while the decoder carries it from read to read itself.
 * The checks are EXPECTs, so a failing row does not keep later rows from running.
 */
#include "keys/key_parse.h"
#include "keys/pc_key.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace keys;

// The high byte names the physical key and the low byte holds the character: 'a' is 0x1E61 and 'A'
// is 0x1E41, one key with two characters, and control character 0x01 sits on that key too, as
// 0x1E01. 0x7F is the one row whose low byte is not its input: it gives 0x0E08, the same code as
// 0x08.
TEST(key_codes, characters_carry_their_us_keyboard_scan_codes)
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
    // The character is printed as a number because control characters would be unreadable in a
    // failure message.
    for (const auto& c : cases)
        EXPECT_EQ(pc_key_for_char(c.c), c.code) << "character " << int(c.c);
}

TEST(key_codes, every_printable_character_keeps_its_code_in_the_low_byte)
{
    // Stops before 0x7F, which is mapped to 0x0E08 and so does not keep its own value in the low
    // byte.
    for (int c = 0x20; c < 0x7F; ++c) {
        const std::uint16_t code = pc_key_for_char(static_cast<unsigned char>(c));
        EXPECT_EQ(code & 0xFF, c);
        // A zero high byte would mean a printable character without a scan code.
        EXPECT_NE(code >> 8, 0) << c;
    }
    // The first and the last byte above ASCII stand for that whole half: no key code belongs to
    // them.
    EXPECT_EQ(pc_key_for_char(0x80), pc_key::none);
    EXPECT_EQ(pc_key_for_char(0xFF), pc_key::none);
}

// Codes with Alt have a zero low byte, so they cannot be taken for a typed character, and the case
// of a letter makes no difference. Letters keep their scan code: 'a' goes from 0x1E61 to 0x1E00.
// Digits and '=' get another one: '1' goes from 0x0231 to 0x7800. A character with no Alt code,
// such as '[', gives none.
TEST(key_codes, alt_keys)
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

// One call of parse_key and all that is expected of its result. The field order matters, since the
// rows below fill it by position.
struct parse_case {
    const char* name;
    // Owns its bytes because some rows join strings at run time; a view of such a temporary would
    // dangle once the table is built.
    std::string bytes;
    bool complete; // no more bytes will come
    // Decides what bytes from 0x80 up mean. With it off, 0x9B starts a control sequence, so 0x9B
    // and 'A' make the Up key; with it on, 0x9B is a stray byte, dropped alone, and 'A' is left
    // for the next call.
    bool utf8;
    parsed_key::kind what;
    // Bytes the caller has to remove before it parses again. Incomplete rows have 0: nothing is
    // taken until more arrives.
    std::size_t length;
    std::uint16_t code;                       // for keys
    // Left out by rows whose sequence is over, or that have none.
    open_sequence open = open_sequence::none; // what goes on past the bytes taken
};

using kind = parsed_key::kind;

// How much of the input makes the first key, and what it is: whole
// sequences, timing (incomplete until no more bytes can come) and the bytes
// that break a sequence off.
const parse_case parse_cases[] = {
    {"nothing_is_incomplete", "", true, true, kind::incomplete, 0, 0},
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
    // Strings the terminal sends unasked: dropped up to their terminator,
    // and as far as they have come when it has not come yet.
    {"dcs_up_to_st", "\033P1$r0m\033\\1", false, true, kind::dropped, 9, 0},
    {"osc_52_up_to_bel", "\033]52;c;MQ==\a1", false, true, kind::dropped, 12, 0},
    {"osc_up_to_st", "\033]11;rgb:0000/0000/0000\033\\", false, true, kind::dropped, 25, 0},
    {"apc_up_to_st", "\033_Gi=1;OK\033\\1", false, true, kind::dropped, 11, 0},
    {"pm_up_to_st", "\033^note\033\\1", false, true, kind::dropped, 8, 0},
    {"sos_up_to_st", "\033Xtext\033\\1", false, true, kind::dropped, 8, 0},
    {"bel_does_not_end_a_dcs", "\033Px\a1", false, true, kind::dropped, 5, 0, open_sequence::control_string},
    {"string_dropped_as_it_comes", "\033P1$r", false, true, kind::dropped, 5, 0,
     open_sequence::control_string},
    {"string_holds_back_an_esc_that_may_begin_st", "\033Pab\033", false, true, kind::dropped, 4, 0,
     open_sequence::control_string},
    {"cut_off_string_is_dropped_whole", "\033Pab\033", true, true, kind::dropped, 5, 0},
    {"esc_p_waits_for_more", "\033P", false, true, kind::incomplete, 0, 0},
    {"alt_p_once_nothing_follows", "\033P", true, true, kind::key, 2, 0x1900},
    {"another_escape_ends_a_string", "\033Pab\033[A", false, true, kind::dropped, 4, 0},
    {"an_escape_at_once_leaves_the_introducer", "\033P\033[A", false, true, kind::dropped, 2, 0},
    {"can_ends_a_string",
     "\033Pab\x18"
     "1",
     false, true, kind::dropped, 5, 0},
    {"sub_ends_a_string",
     "\033]ab\x1a"
     "1",
     false, true, kind::dropped, 5, 0},
    {"utf8_in_an_osc_is_not_its_8_bit_st", "\033]0;\xc5\x9c\a", false, true, kind::dropped, 7, 0},
    // Outside UTF-8, the 8-bit forms of the introducers and of ST.
    {"eight_bit_dcs",
     "\x90"
     "1$r\x9c"
     "1",
     false, false, kind::dropped, 5, 0},
    {"eight_bit_osc",
     "\x9d"
     "52;c;MQ==\a1",
     false, false, kind::dropped, 11, 0},
    {"eight_bit_apc_dropped_as_it_comes",
     "\x9f"
     "abc",
     false, false, kind::dropped, 4, 0, open_sequence::control_string},
    {"eight_bit_csi",
     "\x9b"
     "A",
     false, false, kind::key, 2, pc_key::up},
    {"eight_bit_csi_with_a_modifier",
     "\x9b"
     "1;5A",
     false, false, kind::key, 5, 0x8D00},
    {"eight_bit_ss3",
     "\x8f"
     "P",
     false, false, kind::key, 2, pc_key::f1},
    {"eight_bit_x10_mouse_report", "\x9bM !!1", false, false, kind::dropped, 5, 0},
    {"eight_bit_csi_waits_for_more", "\x9b", false, false, kind::incomplete, 0, 0},
    {"eight_bit_csi_in_utf8_is_a_stray_byte",
     "\x9b"
     "A",
     false, true, kind::dropped, 1, 0},
    // A control sequence longer than any key is dropped as it comes.
    {"csi_as_long_as_a_key_can_be", "\033[" + std::string(61, '1') + "A", false, true, kind::dropped, 64, 0},
    {"longer_csi_is_dropped_as_it_comes", "\033[" + std::string(62, '1'), false, true, kind::dropped, 64, 0,
     open_sequence::control_sequence},
    {"longer_ss3_is_dropped_as_it_comes", "\033O" + std::string(70, '1'), false, true, kind::dropped, 64, 0,
     open_sequence::control_sequence},
};

// Lengths show where a sequence is cut. Escape, '[', 61 digits and 'A' are 64 bytes, dropped as
// one finished sequence. With 62 digits and no final byte the 64 bytes are dropped too, but the
// sequence stays open. Of the 72 bytes of the long SS3 row 64 are taken and 8 remain for the next
// call.
TEST(key_parser, takes_the_first_key)
{
    for (const parse_case& c : parse_cases) {
        const parsed_key got = parse_key(c.bytes, c.complete, c.utf8);
        EXPECT_EQ(got.what, c.what) << c.name;
        EXPECT_EQ(got.length, c.length) << c.name;
        // The 0 in rows that give no key is a filler, so the code is compared for keys alone.
        if (c.what == kind::key) {
            EXPECT_EQ(got.code, c.code) << c.name;
        }
        // Checked for every kind of result: a sequence wrongly left open would swallow the keys
        // typed after it.
        EXPECT_EQ(got.open, c.open) << c.name;
    }
}

// Like parse_case, but the bytes start in the middle of a sequence. There is no utf8 field, as the
// test passes true for every row.
struct open_case {
    const char* name;
    // Which kind is open decides what ends it: BEL closes a command_string, so "xyz\a1" loses 4
    // bytes, but is plain content of a control_string, where "x\ay" is dropped whole and the
    // string stays open.
    open_sequence within; // left open by the bytes before
    // A view is enough here, since each row uses a literal, which lives as long as the program.
    std::string_view bytes;
    bool complete;
    parsed_key::kind what;
    std::size_t length;
    std::uint16_t code;
    open_sequence open = open_sequence::none;
};

// The bytes after a sequence left open: more of it up to its end, and
// after its end keys again.
const open_case open_cases[] = {
    {"string_up_to_st", open_sequence::control_string, "abc\033\\1", false, kind::dropped, 5, 0},
    {"string_goes_on", open_sequence::control_string, "abc", false, kind::dropped, 3, 0,
     open_sequence::control_string},
    {"esc_in_a_string_waits_for_the_next_byte", open_sequence::control_string, "\033", false,
     kind::incomplete, 0, 0},
    {"esc_ending_a_cut_off_string_is_dropped_with_it", open_sequence::control_string, "\033", true,
     kind::dropped, 1, 0},
    {"cut_off_string_is_dropped", open_sequence::command_string, "abc", true, kind::dropped, 3, 0},
    {"escape_after_a_string_begins_anew", open_sequence::control_string, "\033[A", false, kind::key, 3,
     pc_key::up},
    {"osc_up_to_bel", open_sequence::command_string, "xyz\a1", false, kind::dropped, 4, 0},
    {"dcs_goes_on_past_bel", open_sequence::control_string, "x\ay", false, kind::dropped, 3, 0,
     open_sequence::control_string},
    {"long_sequence_up_to_its_final_byte", open_sequence::control_sequence, "1;2A1", false, kind::dropped, 4,
     0},
    {"long_sequence_goes_on", open_sequence::control_sequence, "1;2", false, kind::dropped, 3, 0,
     open_sequence::control_sequence},
    {"byte_that_breaks_a_long_sequence_is_read_again", open_sequence::control_sequence, "12\r", false,
     kind::dropped, 2, 0},
    {"key_after_a_long_sequence_broke_off", open_sequence::control_sequence, "\r", false, kind::key, 1,
     pc_key::enter},
};

// Two rows show how a broken-off sequence gives back the byte that broke it. From "12\r" two bytes
// are dropped and nothing is left open; the carriage return is not taken, and read on its own it
// is Enter.
TEST(key_parser, goes_on_with_an_open_sequence)
{
    for (const open_case& c : open_cases) {
        const parsed_key got = parse_key(c.bytes, c.complete, true, c.within);
        EXPECT_EQ(got.what, c.what) << c.name;
        EXPECT_EQ(got.length, c.length) << c.name;
        if (c.what == kind::key) {
            EXPECT_EQ(got.code, c.code) << c.name;
        }
        EXPECT_EQ(got.open, c.open) << c.name;
    }
}

// Bytes as reads deliver them: `pause` after a read means the escape delay
// passed before the next.
struct delivery {
    // What a single read returned; it may stop anywhere, even between the two bytes of a
    // terminator.
    std::string bytes;
    // No time passes in the test: a pause is played by draining the decoder with complete set.
    bool pause = false;
};

// Lists just the keys that should come out; an empty list means the reads are swallowed without a
// trace.
struct decoder_case {
    const char* name;
    std::vector<delivery> reads;
    std::vector<std::uint16_t> keys;
    bool utf8 = true;
};

// The keys a decoder makes of the reads, taking what it can after each, as
// the terminal's reader does; checks that it never holds back more than it
// says.
std::vector<std::uint16_t> decode(const std::vector<delivery>& reads, bool utf8)
{
    // One decoder serves all the reads, because the unfinished bytes and the open sequence have to
    // survive from one to the next.
    key_decoder decoder;
    std::vector<std::uint16_t> codes;
    auto take = [&](bool complete) {
        // Ends at an empty optional, not at a dropped result or a key whose code is none, so bytes
        // thrown away do not hide the keys behind them.
        while (const std::optional<parsed_key> k = decoder.next(complete, utf8)) {
            if (k->what == kind::key)
                codes.push_back(k->code);
        }
        // Measured after everything possible was taken. In the megabyte row this shows that the
        // string is thrown away as it arrives and not collected until its end.
        EXPECT_LE(decoder.held(), key_decoder::max_held);
        if (complete) {
            // Once no more bytes can come, each held byte must have become a key or been dropped.
            EXPECT_FALSE(decoder.waiting());
        }
    };
    for (const delivery& read : reads) {
        decoder.add(read.bytes);
        // Drained before the pause is considered, as a reader would do on getting the bytes; only
        // what is still held then is settled by the pause.
        take(false);
        if (read.pause)
            take(true);
    }
    // The end of the input counts as a pause, so a lone escape in the last read still comes out as
    // Esc.
    take(true);
    return codes;
}

// Builds the long inputs: "TWFu" 262,144 times is 1,048,576 bytes, and "1;" 5,000 times is 10,000.
// Zero times gives an empty string.
std::string repeated(std::string_view part, std::size_t times)
{
    std::string out;
    for (std::size_t i = 0; i < times; ++i)
        out += part;
    return out;
}

// Has to stay above decoder_cases, which copies it while it is set up in order of definition. Many
// rows put a '1' right behind a sequence: exactly one such key shows that the end was found and
// that no digit from inside leaked out.
const std::uint16_t one = pc_key_for_char('1');

const decoder_case decoder_cases[] = {
    {"osc_52_reply_over_three_reads", {{"\033]52;c;"}, {"MTIz"}, {"\a1"}}, {one}},
    {"st_split_between_reads", {{"\033P1$r0m\033"}, {"\\1"}}, {one}},
    {"string_goes_on_over_reads_whatever_they_hold", {{"\033Pabc"}, {"123"}, {"\r\t"}}, {}},
    {"esc_typed_after_a_string_that_never_ended", {{"\033P1$r", true}, {"\033"}}, {pc_key::esc}},
    {"key_typed_after_a_string_that_never_ended", {{"\033]0;title", true}, {"1"}}, {one}},
    {"osc_52_of_a_megabyte", {{"\033]52;c;"}, {repeated("TWFu", 1 << 18)}, {"\033\\1"}}, {one}},
    {"csi_of_ten_thousand_parameter_bytes", {{"\033["}, {repeated("1;", 5000)}, {"A1"}}, {one}},
    {"eight_bit_dcs_over_reads",
     {{"\x90"
       "1$r"},
      {"0m\x9c"
       "1"}},
     {one},
     false},
    {"arrow_in_three_reads", {{"\033"}, {"["}, {"A"}}, {pc_key::up}},
    {"esc_then_a_pause_then_a_letter", {{"\033", true}, {"d"}}, {pc_key::esc, pc_key_for_char('d')}},
};

// Whole lists are compared, so number and order of the keys count. The reads "\033", "[" and "A"
// give a single Up, while an escape followed by a pause and then 'd' gives Esc and 'd' instead of
// Alt-D.
TEST(key_decoder, makes_keys_of_bytes_as_they_arrive)
{
    for (const decoder_case& c : decoder_cases)
        EXPECT_EQ(decode(c.reads, c.utf8), c.keys) << c.name;
}

} // namespace
