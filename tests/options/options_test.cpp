#include "io/screen_text.h"
#include "keys/pc_key.h"
#include "options/form_text.h"
#include "options/settings.h"

#include <cstring>
#include <string>
#include <utility>

#include <gtest/gtest.h>

namespace {

using namespace options;
using io::screen_columns;
using io::screen_text;

const char* const operations_message = "Only +, -, *, and / are valid operations";
const char* const pages_message = "Only the digits from 1 - 9 are valid";
const char* const digits_message = "Only the digits from 1 - 4 are valid";
const char* const carry_message = "Enter Y for problems with carry or N for problems without carry";
const char* const borrow_message = "Enter Y for problems with borrowing or N for problems without borrowing";
const char* const remainder_message =
    "Enter Y for problems with remainders or N for problems without remainders";
const char* const large_message = "Enter Y if your printer is Epson compatible for large printouts";

class options_form : public ::testing::Test {
protected:
    options::worksheet_options worksheet_options;
};

// A typed character as the keyboard delivers it (scan code is irrelevant to
// the entry rules, so any will do).
std::uint16_t typed(char c) { return static_cast<std::uint16_t>(0x1E00 | static_cast<unsigned char>(c)); }

struct entry_case {
    int field;
    std::uint16_t key;
    const char* refusal; // nullptr: accepted
    char stored;         // value of the field afterwards
    int field_afterwards;
};

const entry_case entry_cases[] = {
    {1, typed('*'), nullptr, '*', 2},
    {1, typed('+'), nullptr, '+', 2},
    {1, typed('-'), nullptr, '-', 2},
    {1, typed('/'), nullptr, '/', 2},
    {1, typed('x'), operations_message, '+', 1},
    {1, typed('X'), operations_message, '+', 1},
    {2, typed('0'), pages_message, '1', 2},
    {2, typed('9'), nullptr, '9', 3},
    {2, typed('1'), nullptr, '1', 3},
    {2, typed(':'), pages_message, '1', 2},
    {3, typed('0'), digits_message, '2', 3},
    {3, typed('5'), digits_message, '2', 3},
    {3, typed('4'), nullptr, '4', 4},
    {4, typed('0'), digits_message, '2', 4},
    {4, typed('5'), digits_message, '2', 4},
    {4, typed('1'), nullptr, '1', 5}, // operation is "+"
    {5, typed('y'), nullptr, 'Y', 8},
    {5, typed('n'), nullptr, 'N', 8},
    {5, typed('q'), carry_message, 'Y', 5},
    {6, typed('N'), nullptr, 'N', 8},
    {6, typed('x'), borrow_message, 'Y', 6},
    {7, typed('n'), nullptr, 'N', 8},
    {7, typed('1'), remainder_message, 'Y', 7},
    {8, typed('n'), nullptr, 'N', 8},
    {8, typed('Q'), large_message, 'Y', 8},
    // Keys without a character, and characters no field takes.
    {1, pc_key::f1, operations_message, '+', 1},
    {8, pc_key::f1, large_message, 'Y', 8},
    {2, typed(' '), pages_message, '1', 2},
    {3, pc_key::backspace, digits_message, '2', 3},
    {5, static_cast<std::uint16_t>(0x00F9), carry_message, 'Y', 5}, // no letter above 0x7F
    {5, static_cast<std::uint16_t>(0x00EE), carry_message, 'Y', 5}, // 'N' + 0xA0 is not 'n'
    // The whole code does not matter, only its character: keypad 7 is a 7.
    {3, static_cast<std::uint16_t>(0x4733), nullptr, '3', 4},
};

TEST_F(options_form, entry_rules)
{
    for (const entry_case& c : entry_cases) {
        worksheet_options = options::worksheet_options{};
        std::int8_t field = static_cast<std::int8_t>(c.field);
        const char* refusal = options::enter_field_key(worksheet_options, field, c.key);
        SCOPED_TRACE("field " + std::to_string(c.field) + " key " + std::to_string(c.key));
        if (c.refusal == nullptr)
            EXPECT_EQ(refusal, nullptr);
        else
            EXPECT_STREQ(refusal, c.refusal);
        EXPECT_EQ(options::field_value(worksheet_options, c.field), c.stored);
        EXPECT_EQ(field, c.field_afterwards);
    }
}

TEST_F(options_form, digits_of_the_bottom_number_lead_to_the_field_of_the_operation)
{
    const struct {
        char operation;
        int next;
    } cases[] = {{'+', 5}, {'-', 6}, {'/', 7}, {'*', 8}};
    for (const auto& c : cases) {
        worksheet_options.operation = c.operation;
        std::int8_t field = 4;
        EXPECT_EQ(options::enter_field_key(worksheet_options, field, typed('3')), nullptr);
        EXPECT_EQ(field, c.next) << c.operation;
    }
}

TEST_F(options_form, a_yes_no_field_of_another_operation_still_takes_its_value)
{
    worksheet_options.operation = '*';
    std::int8_t field = 5;
    EXPECT_EQ(options::enter_field_key(worksheet_options, field, typed('n')), nullptr);
    EXPECT_EQ(worksheet_options.allow_carry, 'N');
    EXPECT_EQ(field, 8);
}

// `before`, then `piece` `n` times. One string grows: g++ 12 mistakes
// "literal" + a temporary string for an overlapping copy (-Wrestrict).
std::string times(std::size_t n, const std::string& piece, std::string before = {})
{
    std::string text = std::move(before);
    for (std::size_t i = 0; i < n; ++i)
        text += piece;
    return text;
}

// The row is counted in terminal columns: a wide character takes two.
TEST(message_line, centres_and_cuts)
{
    const std::string kanji = "\u6f22"; // two columns
    const std::string face = "\U0001F600";
    const struct {
        std::string text;
        std::size_t first_column; // screen column of its first character
        std::string shown;
    } cases[] = {
        {"Press F10 to print or Esc to exit", 25, "Press F10 to print or Esc to exit"},
        {remainder_message, 5, remainder_message},
        {"", 0, ""},
        // 78 characters start at line position 1; the last two are cut off.
        {std::string(76, 'a') + "bc", 3, std::string(75, 'a')},
        {std::string(74, 'z'), 5, std::string(73, 'z')},
        {std::string(80, 'q'), 2, std::string(76, 'q')},
        // 20 columns, centred by columns rather than characters or bytes.
        {times(10, kanji), 32, times(10, kanji)},
        {times(5, face, "x") + "y", 36, times(5, face, "x") + "y"},
        // 73 columns, the most shown whole.
        {times(36, kanji, "a"), 5, times(36, kanji, "a")},
        // 76 columns start at position 2: 37 wide characters end on the
        // cut; the 38th would be halved by it and is left out.
        {times(38, kanji), 4, times(37, kanji)},
        {times(40, kanji, "ab"), 2, times(37, kanji, "ab")},
        // Hidden characters each show as "?" in one column.
        {"e\u0301\u200b\u202e\u2066x\ufe0f\x1b", 38, "e????x??"},
    };
    for (const auto& c : cases) {
        const std::string line = message_line(c.text);
        EXPECT_EQ(screen_columns(line), 76u) << c.text;
        // The message row is written from screen column 2; the blanks
        // before the text are one column each.
        const std::size_t start = line.find_first_not_of(' ');
        if (c.shown.empty()) {
            EXPECT_EQ(start, std::string::npos);
            continue;
        }
        EXPECT_EQ(start + 2, c.first_column) << c.text;
        EXPECT_EQ(line.substr(start, c.shown.size()), c.shown) << c.text;
        EXPECT_EQ(line.find_first_not_of(' ', start + c.shown.size()), std::string::npos) << c.text;
    }
}

// Whatever the mix of one- and two-column characters, the row is exactly 76
// columns, so it covers every column of an earlier message and never
// reaches the frame.
TEST(message_line, always_fills_the_row_exactly)
{
    for (std::size_t narrow = 0; narrow < 4; ++narrow)
        for (std::size_t wide = 0; wide <= 45; ++wide) {
            const std::string text = std::string(narrow, 'n') + times(wide, "\u4e2d") + "\u200d";
            const std::string line = message_line(text);
            EXPECT_EQ(screen_columns(line), 76u) << narrow << " narrow, " << wide << " wide";
            EXPECT_EQ(screen_text(line), line) << "nothing hidden is written raw";
        }
}

// A row from its first column: exactly `width` columns, cut where the text
// is wider; a wide character the cut would halve is a blank; what hides is
// "?".
TEST(form_row_text, fills_the_row_and_cuts_by_columns)
{
    const std::string kanji = "\u6f22";
    const struct {
        std::string text;
        std::size_t width;
        std::string row;
    } cases[] = {
        {"Name ____", 12, "Name ____   "},
        {"", 3, "   "},
        {std::string(80, 'a'), 78, std::string(78, 'a')},
        {"Αριθμητική", 12, "Αριθμητική  "},
        {times(3, kanji), 5, times(2, kanji) + " "},
        {"a\x1b[2Jb", 6, "a?[2Jb"},
    };
    for (const auto& c : cases) {
        const std::string row = form_row_text(c.text, c.width);
        EXPECT_EQ(row, c.row) << c.text;
        EXPECT_EQ(screen_columns(row), c.width) << c.text;
    }
}

} // namespace
