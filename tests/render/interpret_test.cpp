// The page model of small printer streams: where each glyph lands, in what
// width, and how many sheets come out.

#include "render/page_model.h"
#include "test_support/render.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using render::glyph;
using render::interpret;
using test_support::line_text;
using test_support::page_text;

// Feeds short printer streams to `interpret` and checks the page model that comes back. Two tables
// drive the small cases: one pairs a stream with each glyph's place and the sheet count, the other
// with the sheet count alone. For the first, `flatten` turns the nested pages into one list in
// striking order, so a single comparison covers position, width, boldness and order. The later
// tests build whole worksheet rows and an answer key, and read them back as text through
// `line_text`; the last one checks that helper on a sheet made by hand.
struct placed {
    int sheet;
    int line;
    int column; // tenths of an inch
    char ch;
    int width = 1;
    bool bold = false;

    // Compares every field, and the vector comparison built on it compares order too, so an
    // overprinted glyph must come after the one it covers.
    friend bool operator==(const placed&, const placed&) = default;
};

// GoogleTest uses this to show the glyphs of a failed comparison as readable text.
std::ostream& operator<<(std::ostream& out, const placed& p)
{
    return out << "{sheet " << p.sheet << ", line " << p.line << ", column " << p.column << ", '" << p.ch
               << "', width " << p.width << (p.bold ? ", bold" : "") << "}";
}

// The page's index becomes the sheet number. A blank sheet adds nothing to the list, which is why
// the cases carry a sheet count as well.
std::vector<placed> flatten(const render::page_model& model)
{
    std::vector<placed> all;
    for (std::size_t s = 0; s < model.pages.size(); ++s)
        for (const glyph& g : model.pages[s].glyphs)
            all.push_back({static_cast<int>(s), g.line, g.column, g.ch, g.width, g.bold});
    return all;
}

// `n` must not be negative: the cast would turn it into an enormous length.
std::string repeat(char c, int n) { return std::string(static_cast<std::size_t>(n), c); }

struct placement_case {
    const char* name;
    std::string stream;
    std::vector<placed> glyphs;
    std::size_t sheets;
};

// These strings are built at start-up in the order they are defined, so they must stay above the
// tables that use them.
const std::string wide_on = "\x1bW\x01";
// Incomplete by itself: the parameter byte has to follow, or the next character of the stream
// would be taken for it.
const std::string wide_off = "\x1bW";
// ESC W NUL needs the NUL spelled out: a literal would end at it.
const std::string wide_off_nul = wide_off + std::string(1, '\0');

// Width and bold may be left out and are then 1 and false. Columns are counted in normal-width
// cells even in double width: 39 wide blanks reach column 78, 'a' fills 78 and 79, and 'b' wraps
// to column 0 of the next line. Literals are split after an escape such as \x0e because a hex
// escape swallows every hex digit that follows, and 'a' to 'f' are hex digits.
const placement_case placement_cases[] = {
    {"cr_overprints_the_same_columns",
     "12\r__",
     {{0, 0, 0, '1'}, {0, 0, 1, '2'}, {0, 0, 0, '_'}, {0, 0, 1, '_'}},
     1},
    {"bare_lf_keeps_the_column",
     "ab\ncd",
     {{0, 0, 0, 'a'}, {0, 0, 1, 'b'}, {0, 1, 2, 'c'}, {0, 1, 3, 'd'}},
     1},
    {"lf_then_cr_starts_the_next_line", "ab\n\rc", {{0, 0, 0, 'a'}, {0, 0, 1, 'b'}, {0, 1, 0, 'c'}}, 1},
    {"ff_ejects_and_returns_the_carriage",
     "abc\fde",
     {{0, 0, 0, 'a'}, {0, 0, 1, 'b'}, {0, 0, 2, 'c'}, {1, 0, 0, 'd'}, {1, 0, 1, 'e'}},
     2},
    {"line_66_is_the_last_of_a_sheet", "x" + repeat('\n', 65) + "y", {{0, 0, 0, 'x'}, {0, 65, 1, 'y'}}, 1},
    {"lf_from_line_66_crosses_the_perforation",
     "x" + repeat('\n', 65) + "y\nz",
     {{0, 0, 0, 'x'}, {0, 65, 1, 'y'}, {1, 0, 2, 'z'}},
     2},
    {"character_past_column_80_wraps", repeat(' ', 79) + "ab", {{0, 0, 79, 'a'}, {0, 1, 0, 'b'}}, 1},
    {"wrap_on_line_66_goes_to_the_next_sheet", repeat('\n', 65) + repeat(' ', 80) + "a", {{1, 0, 0, 'a'}}, 2},
    {"blank_past_column_80_is_dropped", repeat(' ', 79) + "a \rb", {{0, 0, 79, 'a'}, {0, 0, 0, 'b'}}, 1},
    {"blank_padded_81_column_line_keeps_one_line",
     repeat(' ', 79) + "a \n\rb",
     {{0, 0, 79, 'a'}, {0, 1, 0, 'b'}},
     1},
    {"double_width_has_40_columns",
     wide_on + repeat(' ', 39) + "ab",
     {{0, 0, 78, 'a', 2}, {0, 1, 0, 'b', 2}},
     1},
    {"esc_w_stays_on_across_form_feeds",
     wide_on + "a\fb" + wide_off_nul + "c",
     {{0, 0, 0, 'a', 2}, {1, 0, 0, 'b', 2}, {1, 0, 2, 'c', 1}},
     2},
    {"esc_w_takes_ascii_digits", "\x1bW1a\x1bW0b", {{0, 0, 0, 'a', 2}, {0, 0, 2, 'b', 1}}, 1},
    {"so_widens_until_the_line_feed",
     "\x0e"
     "ab\ncd",
     {{0, 0, 0, 'a', 2}, {0, 0, 2, 'b', 2}, {0, 1, 4, 'c', 1}, {0, 1, 5, 'd', 1}},
     1},
    {"so_survives_a_bare_carriage_return",
     "\x0e"
     "a\rb",
     {{0, 0, 0, 'a', 2}, {0, 0, 0, 'b', 2}},
     1},
    {"dc4_ends_so",
     "\x0e"
     "a\x14"
     "b",
     {{0, 0, 0, 'a', 2}, {0, 0, 2, 'b', 1}},
     1},
    {"esc_so_is_so",
     "\x1b\x0e"
     "a\nb",
     {{0, 0, 0, 'a', 2}, {0, 1, 2, 'b', 1}},
     1},
    {"esc_w_0_ends_so",
     "\x0e"
     "a" +
         wide_off_nul + "b",
     {{0, 0, 0, 'a', 2}, {0, 0, 2, 'b', 1}},
     1},
    {"esc_e_and_esc_f_switch_bold",
     "\x1b"
     "Ea\x1b"
     "Fb",
     {{0, 0, 0, 'a', 1, true}, {0, 0, 1, 'b'}},
     1},
    {"esc_at_resets_modes_but_not_the_carriage",
     wide_on + "\x1b"
               "Ea\x1b@b",
     {{0, 0, 0, 'a', 2, true}, {0, 0, 2, 'b'}},
     1},
    {"unknown_escape_skips_esc_and_one_byte", "\x1bzab", {{0, 0, 0, 'a'}, {0, 0, 1, 'b'}}, 1},
    {"line_spacing_parameter_is_skipped",
     "\x1b"
     "3A"
     "b",
     {{0, 0, 0, 'b'}},
     1},
    {"graphics_data_is_skipped_by_its_count",
     "\x1bK\x03" + std::string(1, '\0') + "xyzb",
     {{0, 0, 0, 'b'}},
     1},
    {"tab_stop_list_ends_at_nul",
     "\x1b"
     "D\x08\x10" +
         std::string(1, '\0') + "b",
     {{0, 0, 0, 'b'}},
     1},
    {"escape_cut_off_by_the_end_is_dropped", "a\x1bK\x05" + std::string(1, '\0') + "xy", {{0, 0, 0, 'a'}}, 1},
    {"lone_esc_at_the_end", "a\x1b", {{0, 0, 0, 'a'}}, 1},
    {"other_control_bytes_and_del_are_ignored",
     std::string("a\x07\x18\x7f\x85", 5) + std::string(1, '\0') + "b",
     {{0, 0, 0, 'a'}, {0, 0, 1, 'b'}},
     1},
    {"upper_half_byte_takes_a_blank_cell",
     "\xe9"
     "a",
     {{0, 0, 1, 'a'}},
     1},
    {"backspace_steps_back_one_character", "ab\b_", {{0, 0, 0, 'a'}, {0, 0, 1, 'b'}, {0, 0, 1, '_'}}, 1},
    {"tab_goes_to_the_next_multiple_of_8", "a\tb\tc", {{0, 0, 0, 'a'}, {0, 0, 8, 'b'}, {0, 0, 16, 'c'}}, 1},
    {"vt_feeds_a_line",
     "a\x0b"
     "b",
     {{0, 0, 0, 'a'}, {0, 1, 1, 'b'}},
     1},
};

// Names the case in GoogleTest's messages, where the raw stream would put control bytes.
void PrintTo(const placement_case& c, std::ostream* out) { *out << c.name; }

class placement : public testing::TestWithParam<placement_case> {};

TEST_P(placement, glyphs_land_where_the_printer_puts_them)
{
    const auto model = interpret(GetParam().stream);
    EXPECT_EQ(flatten(model), GetParam().glyphs);
    EXPECT_EQ(model.pages.size(), GetParam().sheets);
}

// The names become part of the test names, so they must be unique and hold only ASCII letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(streams, placement, testing::ValuesIn(placement_cases),
                         [](const auto& p) { return std::string(p.param.name); });

struct sheet_count_case {
    const char* name;
    std::string stream;
    std::size_t sheets;
};

// A sheet counts once it is ejected, or if it carries a glyph when the stream ends. So 65 line
// feeds stop on the last line and give 0, the 66th runs the blank sheet out and gives 1, and the
// fresh sheet then waiting is not counted.
const sheet_count_case sheet_count_cases[] = {
    {"empty_stream", "", 0},
    {"only_motion_and_blanks", "\n\n\r   \t" + wide_on, 0},
    {"lone_form_feed", "\f", 1},
    {"text_without_form_feed", "a", 1},
    {"trailing_form_feed", "a\f", 1},
    {"text_after_the_last_form_feed", "a\fb", 2},
    {"form_feed_on_a_fresh_sheet_ejects_it_blank", "a\f\f", 2},
    {"65_line_feeds_stay_on_the_sheet", repeat('\n', 65), 0},
    {"66_line_feeds_run_a_blank_sheet_out", repeat('\n', 66), 1},
    {"text_then_a_whole_form_of_line_feeds", "a" + repeat('\n', 66), 1},
    {"text_on_both_sides_of_a_perforation", "a" + repeat('\n', 66) + "b", 2},
};

void PrintTo(const sheet_count_case& c, std::ostream* out) { *out << c.name; }

class sheet_count : public testing::TestWithParam<sheet_count_case> {};

TEST_P(sheet_count, matches_the_sheets_a_printer_ejects)
{
    EXPECT_EQ(interpret(GetParam().stream).pages.size(), GetParam().sheets);
}

INSTANTIATE_TEST_SUITE_P(streams, sheet_count, testing::ValuesIn(sheet_count_cases),
                         [](const auto& p) { return std::string(p.param.name); });

// Text beyond 255 characters would be cut off without notice. The format is not a literal here, so
// the arguments have to match it by the caller's care.
std::string formatted(const char* format, auto... values)
{
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, format, values...);
    return buffer;
}

// The first row of an addition page in normal width for the problems
// 1260 + 1105, 77 + 9, 305 + 48 and 4821 + 396, shown right to left.
TEST(worksheet_row, normal_width_columns_and_underscores)
{
    const std::string stream =
        formatted("\r%6d)%19d)%19d)%19d)", 1, 2, 3, 4) +
        formatted("\n\r%16d%20d%20d%20d", 4821, 305, 77, 1260) +
        formatted("\n\r%11c%5d%15c%5d%15c%5d%15c%5d", '+', 396, '+', 48, '+', 9, '+', 1105) +
        formatted("\r%10s______%14s______%14s______%14s______", " ", " ", " ", " ") + repeat('\n', 10);
    const auto model = interpret(stream);
    // Stops the test here if the count is wrong, since indexing `pages` below would otherwise run
    // past its end.
    ASSERT_EQ(model.pages.size(), 1u);
    const auto& sheet = model.pages[0];
    // Problem numbers end in columns 6, 26, 46, 66 (counted from 1), numbers
    // in 16, 36, 56, 76; signs in 11, 31, 51, 71; underscores 11 to 16 and so
    // on, over the blanks and the digits of the bottom numbers.
    EXPECT_EQ(line_text(sheet, 0), "     1)                  2)                  3)                  4)");
    EXPECT_EQ(line_text(sheet, 1),
              "            4821                 305                  77                1260");
    // Where two glyphs share a column the first struck is shown, so the sign and digits hide their
    // underscores: of columns 11 to 16, only the blank 12 and 13 show one.
    EXPECT_EQ(line_text(sheet, 2),
              "          +__396              +___48              +____9              +_1105");
    // Counts the hidden underscores too, from the glyphs themselves: four problems of six each
    // make 24.
    int underscores = 0;
    for (const glyph& g : sheet.glyphs)
        underscores += g.ch == '_' && g.line == 2;
    EXPECT_EQ(underscores, 24);
    EXPECT_EQ(line_text(sheet, 3), "");
}

TEST(worksheet_row, double_width_lands_on_the_5_cpi_grid)
{
    // The widths count double-width characters: 8 + 10 + 10 + 10 = 38, within the 40 that fit on a
    // line.
    const std::string stream = wide_on + formatted("\r%2d)       %2d)       %2d)       %2d)", 1, 2, 3, 4) +
                               formatted("\n\r%8d%10d%10d%10d", 4821, 305, 77, 1260);
    const auto model = interpret(stream);
    ASSERT_EQ(model.pages.size(), 1u);
    const auto& sheet = model.pages[0];
    // The top numbers end in double-width columns 8, 18, 28, 38.
    EXPECT_EQ(line_text(sheet, 1, 2), "    4821       305        77      1260");
    // Glyphs are kept in striking order, so the last is the final digit of 1260. Double-width
    // column 38, counted from 1, starts at normal column 74, counted from 0.
    const glyph& last_digit = sheet.glyphs.back();
    EXPECT_EQ(last_digit.ch, '0');
    EXPECT_EQ(last_digit.column, 2 * (38 - 1));
    EXPECT_EQ(last_digit.width, 2);
}

// A full division answer key of nine pages: 81-column rows whose last
// column is a blank, 55 lines in all, on one sheet.
TEST(answer_key, nine_division_pages_stand_on_one_sheet)
{
    const std::string row =
        "Pg 1:  1)    4.75/   4 R 3      2)   12.29/  12 R 2      3)    3.13/   3 R 1     ";
    // The case depends on this length: the 81st character must be a blank that falls past the last
    // column. If it wrapped, each of the 45 rows would take an extra line and the key would
    // overflow its sheet.
    ASSERT_EQ(row.size(), 81u);
    std::string stream = "\r" + repeat(' ', 36) + "Page 9\f" + repeat(' ', 30) + "*** Answers ***";
    for (int page = 0; page < 9; ++page) {
        for (int r = 0; r < 5; ++r)
            stream += "\n\r" + row;
        stream += "\n";
    }
    stream += "\f";
    const auto model = interpret(stream);
    // The closing form feed ejects the key and does not add a third, blank sheet.
    ASSERT_EQ(model.pages.size(), 2u);
    const auto& key = model.pages[1];
    EXPECT_EQ(line_text(key, 0), repeat(' ', 30) + "*** Answers ***");
    // Blanks leave no glyphs, so the row's trailing ones are missing from the text read back.
    EXPECT_EQ(line_text(key, 1), row.substr(0, row.find_last_not_of(' ') + 1));
    EXPECT_EQ(line_text(key, 6), "");
    // The fifth row of the ninth page: 6 * 8 + 5 = 53.
    EXPECT_EQ(line_text(key, 53), line_text(key, 1));
    int last_line = 0;
    for (const glyph& g : key.glyphs)
        last_line = std::max(last_line, g.line);
    EXPECT_EQ(last_line, 53);
}

TEST(line_text, shows_the_first_glyph_struck_and_empty_lines_outside)
{
    render::page sheet;
    sheet.glyphs = {{'7', 3, 2, 1, false}, {'_', 3, 2, 1, false}, {'_', 4, 2, 1, false}};
    EXPECT_EQ(line_text(sheet, 2), "   7_");
    EXPECT_EQ(line_text(sheet, -1), "");
    EXPECT_EQ(line_text(sheet, 99), "");
    // The two empty lines above are kept as bare line breaks, and none follows the last line.
    EXPECT_EQ(page_text(sheet), "\n\n   7_");
}

} // namespace
