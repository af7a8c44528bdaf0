// The one rule by which every face shows text that may hold anything.
#include "io/screen_text.h"

#include <string>

#include <gtest/gtest.h>

namespace {

using io::screen_character;
using io::screen_characters;
using io::screen_columns;
using io::screen_text;
using namespace std::string_literals;

TEST(screen_characters, show_each_character_in_its_columns_or_as_a_question_mark)
{
    const struct {
        std::string text;
        std::string shown;
        std::size_t columns;
    } cases[] = {
        {"plain", "plain", 5},
        {"Arbeitsbl\u00e4tter", "Arbeitsbl\u00e4tter", 14},
        {"\u6570\u5b66", "\u6570\u5b66", 4},
        {"\uff21\uff22", "\uff21\uff22", 4}, // fullwidth letters
        {"\U0001F600!", "\U0001F600!", 3},
        // A ZWJ sequence shows its parts, the joiners as "?".
        {"\U0001F468\u200d\U0001F469\u200d\U0001F467", "\U0001F468?\U0001F469?\U0001F467", 8},
        {"\u2764\ufe0f", "\u2764?", 2},
        {"\U0001F1EF\U0001F1F5", "\U0001F1EF\U0001F1F5", 2}, // a flag
        {"cafe\u0301", "cafe?", 5},
        {"a\u202egpj.exe", "a?gpj.exe", 9},
        {"\u200e\u200f\u061c\u202a\u202b\u202c\u202d\u2066\u2067\u2068\u2069", "???????????", 11},
        {"zero\u200bwidth\u200c\u2060\ufeff", "zero?width???", 13},
        {"tab\there\r\n\x7f\u0085", "tab?here????", 12},
        {"\xe4\xff\xc0\xaf", "????", 4},
        {"\ue000private", "?private", 8},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(screen_text(c.text), c.shown) << c.shown;
        EXPECT_EQ(screen_columns(c.text), c.columns) << c.shown;
        std::size_t columns = 0;
        for (const screen_character& sc : screen_characters(c.text))
            columns += sc.columns;
        EXPECT_EQ(columns, c.columns) << c.shown;
    }
}

// What shows is one line with nothing a terminal acts on, whatever the
// bytes, and showing it again changes nothing: a face may pass on text that
// another already showed.
TEST(screen_text, is_one_line_of_plain_characters_and_showing_it_again_changes_nothing)
{
    const std::string hostile[] = {
        "a\nb\r\tc",
        "\x1b]0;title\x07\x1b[2J",
        "\xc2\x9b"
        "31m\xc2\x85",
        "del\x7f\x00nul"s,
        "\u202egpj.exe",
        "\xff\xfe\xc0",
    };
    for (const std::string& text : hostile) {
        const std::string shown = screen_text(text);
        for (const char c : shown)
            EXPECT_TRUE(static_cast<unsigned char>(c) >= 0x20 && c != 0x7f) << shown;
        EXPECT_EQ(shown.find("\xc2\x9b"), std::string::npos) << shown;
        EXPECT_EQ(shown.find("\xe2\x80\xae"), std::string::npos) << shown;
        EXPECT_EQ(screen_text(shown), shown);
    }
}

} // namespace
