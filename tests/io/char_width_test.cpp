// The columns a character takes, at the edges of the ranges that matter.
#include "io/char_width.h"

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

namespace {

using io::char_width;

// Each row passes one code point to width_of with no neighbours, so sequences are not combined:
// the skin tone modifier U+1F3FD counts as wide by itself. Where a range begins or ends, rows sit
// on both sides of the edge: U+2E7F is narrow and U+2E80 wide, U+D7A3 is wide and U+D7A4 narrow. A
// change that moves an edge by one then fails here.
TEST(char_width, wide_narrow_and_hidden_characters)
{
    const struct {
        char32_t code;
        // Being unassigned does not settle the width: U+40000 is hidden, while U+2FFFD is wide.
        // Marks differ too: the spacing U+093F is narrow, the non-spacing U+0941 hidden.
        char_width width;
        // Used only in the failure message; no check depends on it.
        const char* what;
    } cases[] = {
        {U'a', char_width::narrow, "ASCII"},
        {U'~', char_width::narrow, "last printable ASCII"},
        {0x00, char_width::hidden, "NUL"},
        {0x1B, char_width::hidden, "ESC"},
        {0x7F, char_width::hidden, "DEL"},
        {0x85, char_width::hidden, "C1 NEL"},
        {0x9F, char_width::hidden, "last C1"},
        {0xA0, char_width::narrow, "no-break space"},
        {0xE4, char_width::narrow, "a with diaeresis"},
        {0xAD, char_width::hidden, "soft hyphen (format)"},
        {0x0301, char_width::hidden, "combining acute"},
        {0x20DD, char_width::hidden, "combining enclosing circle (Me)"},
        {0x0903, char_width::narrow, "Devanagari visarga, a spacing mark"},
        {0x093F, char_width::narrow, "Devanagari vowel sign I, a spacing mark"},
        {0x0941, char_width::hidden, "Devanagari vowel sign U, non-spacing"},
        {0x200B, char_width::hidden, "zero width space"},
        {0x200C, char_width::hidden, "zero width non-joiner"},
        {0x200D, char_width::hidden, "zero width joiner"},
        {0x200E, char_width::hidden, "LRM"},
        {0x200F, char_width::hidden, "RLM"},
        {0x061C, char_width::hidden, "ALM"},
        {0x202A, char_width::hidden, "LRE"},
        {0x202B, char_width::hidden, "RLE"},
        {0x202C, char_width::hidden, "PDF"},
        {0x202D, char_width::hidden, "LRO"},
        {0x202E, char_width::hidden, "RLO"},
        {0x2066, char_width::hidden, "LRI"},
        {0x2067, char_width::hidden, "RLI"},
        {0x2068, char_width::hidden, "FSI"},
        {0x2069, char_width::hidden, "PDI"},
        {0x2060, char_width::hidden, "word joiner"},
        {0xFEFF, char_width::hidden, "byte order mark"},
        {0x2028, char_width::hidden, "line separator"},
        {0xFE0E, char_width::hidden, "text presentation selector"},
        {0xFE0F, char_width::hidden, "emoji presentation selector"},
        {0xE0100, char_width::hidden, "variation selector 17"},
        {0xE0041, char_width::hidden, "tag A"},
        {0xE000, char_width::hidden, "private use"},
        {0x10FFFD, char_width::hidden, "plane 16 private use"},
        {0xFDD0, char_width::hidden, "noncharacter"},
        {0xFFFF, char_width::hidden, "noncharacter at the end of the BMP"},
        {0x40000, char_width::hidden, "unassigned plane 4"},
        {0x1100, char_width::wide, "Hangul choseong kiyeok"},
        {0x115F, char_width::hidden, "Hangul choseong filler"},
        {0x1160, char_width::hidden, "Hangul jungseong filler, joins the syllable before"},
        {0x11A8, char_width::hidden, "Hangul jongseong kiyeok, joins the syllable before"},
        {0x3164, char_width::hidden, "Hangul filler"},
        {0xAC00, char_width::wide, "first Hangul syllable"},
        {0xD7A3, char_width::wide, "last Hangul syllable"},
        {0xD7A4, char_width::narrow, "after the Hangul syllables"},
        {0x2E7F, char_width::narrow, "before the CJK radicals"},
        {0x2E80, char_width::wide, "first CJK radical"},
        {0x3000, char_width::wide, "ideographic space"},
        {0x302A, char_width::hidden, "ideographic level tone mark (Mn)"},
        {0x3042, char_width::wide, "hiragana a"},
        {0x4E00, char_width::wide, "CJK ideograph"},
        {0x9FFF, char_width::wide, "last of the CJK ideographs block"},
        {0xFF01, char_width::wide, "fullwidth exclamation mark"},
        {0xFF61, char_width::narrow, "halfwidth ideographic full stop"},
        {0xFFE0, char_width::wide, "fullwidth cent sign"},
        {0x20000, char_width::wide, "CJK extension B"},
        {0x2FFFD, char_width::wide, "unassigned in plane 2, wide by default"},
        {0x231A, char_width::wide, "watch, emoji presentation"},
        {0x2764, char_width::narrow, "heavy black heart, text presentation"},
        {0x1F600, char_width::wide, "grinning face"},
        {0x1F468, char_width::wide, "man"},
        {0x1F3FD, char_width::wide, "skin tone modifier"},
        {0x1FAE8, char_width::wide, "shaking face (Unicode 15)"},
        {0x1F1EF, char_width::narrow, "regional indicator J: a flag is two of them"},
        {0x2500, char_width::narrow, "box drawing"},
        {0x2551, char_width::narrow, "frame's double vertical"},
    };
    for (const auto& c : cases) {
        // The longest text a 32-bit value can give is "U+", eight digits and the terminator, 11
        // bytes, so 16 are enough.
        char hex[16];
        // %X takes an unsigned int, hence the cast. Four digits are a minimum: 'a' gives U+0061,
        // and the grinning face U+1F600.
        std::snprintf(hex, sizeof hex, "U+%04X", static_cast<unsigned>(c.code));
        // EXPECT rather than ASSERT lets the loop go on, so one run reports every row that is
        // wrong. All rows share this line, so the message has to name the character.
        EXPECT_EQ(io::width_of(c.code), c.width) << hex << " " << c.what;
    }
}

// Each input breaks UTF-8 in its own way: a lead byte with nothing after it, a continuation byte
// alone, an overlong form of "/" (U+002F), the surrogate U+D800, and U+110000, one past the last
// code point.
TEST(char_width, bytes_that_are_not_utf8_are_hidden)
{
    for (const std::string bytes : {"\xe4", "\x80", "\xc0\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80"}) {
        const io::utf8_char c = io::first_utf8_char(bytes);
        // The message gives the first byte in decimal, 228 for 0xE4, which tells the inputs apart
        // because no two start alike. Without the unsigned char step, a signed char would print as
        // -28.
        EXPECT_EQ(io::width_of(c), char_width::hidden)
            << static_cast<int>(static_cast<unsigned char>(bytes[0]));
    }
    // The counterpart: U+4E00 is E4 B8 80 in UTF-8, so it starts with the same byte as the first
    // bad input but is complete. Hiding everything from 0xE4 up would fail here.
    EXPECT_EQ(io::width_of(io::first_utf8_char("\u4e00")), char_width::wide);
}

} // namespace
