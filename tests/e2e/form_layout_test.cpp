// The options form as drawn at start-up, compared cell by cell, colours
// included, with the layout of the form.
#include "tallora_fixture.h"

#include <ctime>
#include <sstream>

#include <gtest/gtest.h>

namespace {

using namespace tallora_e2e;

constexpr int highlight = 0x03;

// A cell starts as a blank in the interior's colours, so places where nothing is put are checked
// too, and a stray character there shows as a difference.
struct expected_cell {
    std::string text = " ";
    int attribute = interior_colours;
};

class expected_screen {
public:
    expected_screen() : cells_(25, std::vector<expected_cell>(80)) {}

    // Writes UTF-8 `text` from (row, col) on, one cell a character.
    void put(int row, int col, std::string_view text, int attribute)
    {
        // `i` counts bytes and `col` cells. A byte of the form 10xxxxxx continues a character: `║`
        // is three bytes, so `len` reaches 3, `i` moves by 3 and `col` by 1.
        for (std::size_t i = 0; i < text.size(); ++col) {
            std::size_t len = 1;
            while (i + len < text.size() && (static_cast<unsigned char>(text[i + len]) & 0xC0) == 0x80)
                ++len;
            // Later text replaces earlier text, which the form relies on for its title and values.
            // Row and column count from 0 and must stay inside 25 by 80.
            cells_[row][col] = {std::string(text.substr(i, len)), attribute};
            i += len;
        }
    }
    const expected_cell& at(int row, int col) const { return cells_[row][col]; }

private:
    std::vector<std::vector<expected_cell>> cells_;
};

// The box-drawing characters take several bytes each in UTF-8, so std::string's constructor from a
// count and a char can't repeat them.
std::string repeat(std::string_view s, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

expected_screen form_at_start_up(std::string_view date, std::string_view time)
{
    // Each label is 16 characters long up to and including its colon, so from column 10 the colons
    // line up in column 25; the blanks after them leave room for the value.
    static const char* const labels[8] = {
        "      Operation:       ( + - * / )",
        "          Pages:       ( 1-9 )",
        "     Digits - 1:       ( 1-4; top number, multiplicand, dividend )",
        "     Digits - 2:       ( 1-4; bottom number, multiplier, divisor )",
        "    Allow carry:       ( Addition only )",
        "   Allow borrow:       ( Subtraction only )",
        "Allow remainder:       ( Division only )",
        "    Print large:       ( Epson compatible printer needed )",
    };
    expected_screen s;
    s.put(0, 0, "╔" + repeat("═", 78) + "╗", frame_colours);
    for (int row = 1; row <= 23; ++row) {
        s.put(row, 0, "║", frame_colours);
        s.put(row, 79, "║", frame_colours);
    }
    s.put(24, 0, "╚" + repeat("═", 78) + "╝", frame_colours);
    // Must come after the frame, whose top line it partly replaces.
    s.put(0, 36, title, frame_colours);
    s.put(1, 2, date, interior_colours);
    s.put(1, 70, time, interior_colours);
    s.put(4, 6, "   Select options and press F10 to print", highlight);
    for (int k = 1; k <= 8; ++k) {
        s.put(field_row(k), 10, labels[k - 1], interior_colours);
        // Goes over the label's blanks, so it must follow the label. Field numbers start at 1 and
        // the characters of default_values at 0, hence k - 1.
        s.put(field_row(k), value_col, std::string(1, default_values[k - 1]), highlight);
    }
    s.put(message_row, 2, message_line(prompt), highlight);
    return s;
}

std::string attribute_text(std::optional<int> a)
{
    if (!a)
        return "(no palette colour)";
    char buf[8];
    std::snprintf(buf, sizeof buf, "0x%02X", *a);
    return buf;
}

// Every cell that differs from `want`, one line each. On a terminal of 24
// lines the form is the same but for its row 23, a blank one, left out.
std::string differences(const e2e::terminal_session& t, const expected_screen& want, int rows = 25)
{
    std::ostringstream out;
    int count = 0;
    for (int row = 0; row < rows; ++row) {
        // On 24 lines, rows 0 to 22 match as they are and row 23, the terminal's last, is compared
        // with form row 24, the bottom frame.
        const int form_row = rows == 24 && row >= 23 ? row + 1 : row;
        for (int col = 0; col < 80; ++col) {
            const expected_cell& w = want.at(form_row, col);
            const std::string got = t.cell_at(row, col).text;
            const auto attribute = t.pc_attribute(row, col);
            // `attribute` may be empty, which never equals a number, so a cell without a palette
            // colour counts as different.
            if (got == w.text && attribute == w.attribute)
                continue;
            // Counting goes on past the 40 lines printed, so 100 differences give 40 lines and
            // then `... 60 more`.
            if (++count <= 40) {
                out << "row " << row << " col " << col << ": want '" << w.text << "' "
                    << attribute_text(w.attribute) << ", got '" << got << "' " << attribute_text(attribute)
                    << "\n";
            }
        }
    }
    if (count > 40)
        out << "... " << count - 40 << " more\n";
    return out.str();
}

TEST(form_layout, whole_form_after_start_up_cell_by_cell)
{
    start_options options;
    // With the clock frozen the date and time are known text, so their cells can be compared like
    // the rest.
    options.frozen_time = "2026-03-04 05:06:07";
    auto t = start_tallora(options);
    ASSERT_TRUE(wait_for_form(*t));
    const std::string diff = differences(*t, form_at_start_up("03/04/26", "05:06:07"));
    EXPECT_EQ(diff, "") << t->dump();
    EXPECT_TRUE(t->cursor_visible());
    EXPECT_EQ(t->cursor(), field_cursor(1));
}

// A terminal of 24 lines, as xterm and most terminals start, shows the whole
// form: it leaves out one of its blank rows, the one above the bottom frame,
// and nothing else.
TEST(form_layout, a_terminal_of_24_lines_shows_the_form_but_one_blank_row)
{
    start_options options;
    options.rows = 24;
    options.frozen_time = "2026-03-04 05:06:07";
    auto t = start_tallora(options);
    ASSERT_TRUE(wait_for_form(*t));
    EXPECT_EQ(differences(*t, form_at_start_up("03/04/26", "05:06:07"), 24), "") << t->dump();
    EXPECT_EQ(t->cursor(), field_cursor(1));
    press(*t, k_end);
    EXPECT_TRUE(t->wait_for_cursor(field_cursor(8)));
}

TEST(form_layout, clock_shows_today_and_keeps_time_while_waiting)
{
    const auto today = [] {
        const std::time_t now = std::time(nullptr);
        std::tm tm{};
        gmtime_r(&now, &tm); // the program runs with TZ=UTC
        char buf[16];
        std::strftime(buf, sizeof buf, "%m/%d/%y", &tm);
        return std::string(buf);
    };
    // Taken before the start and again at the end: if midnight passes during the test, either day
    // is accepted.
    const std::string date_before = today();
    auto t = start_tallora();
    ASSERT_TRUE(wait_for_form(*t));
    const std::string first = t->text(1, 70, 8);
    ASSERT_TRUE(t->wait_until([&](const e2e::terminal_session& s) { return s.text(1, 70, 8) != first; },
                              e2e::default_timeout, "the time to change"));
    // The clock's redraw must leave the rest of the form in place.
    EXPECT_TRUE(form_shown(*t)) << t->dump();
    const std::string date = t->text(1, 2, 8);
    EXPECT_TRUE(date == date_before || date == today()) << "shown " << date << ", today " << today();
}

} // namespace
