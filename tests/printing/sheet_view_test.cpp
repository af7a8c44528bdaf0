// The sheets of a job as a preview shows them: the printer's cells, double
// width where the printer prints it, underscores struck over characters as
// those characters underlined.
#include "printing/sheet_view.h"

#include <string>

#include <gtest/gtest.h>

namespace {

std::string text_of(const printing::view_line& line)
{
    std::string text;
    for (const printing::view_cell& cell : line)
        if (!cell.covered)
            text += cell.ch;
    return text.substr(0, text.find_last_not_of(' ') + 1);
}

std::string underlined_of(const printing::view_line& line)
{
    std::string marks;
    for (const printing::view_cell& cell : line)
        if (!cell.covered)
            marks += cell.underlined ? '^' : ' ';
    return marks.substr(0, marks.find_last_not_of(' ') + 1);
}

TEST(sheet_view, lines_cells_and_sheets_as_the_printer_strikes_them)
{
    // A problem line, its underscores struck over it, a blank line, a form
    // feed, then a double-width line on the next sheet.
    const std::string bytes = "\r  + 38\r  ____\n\n\fend\n\r\x1bW\x01"
                              "Page 2\x1bW\x00";
    const std::vector<printing::view_sheet> sheets =
        printing::view_sheets(std::string(bytes.data(), bytes.size() + 1));
    ASSERT_EQ(sheets.size(), 2u);
    ASSERT_EQ(sheets[0].lines.size(), static_cast<std::size_t>(printing::view_lines));
    EXPECT_EQ(text_of(sheets[0].lines[0]), "  +_38");
    EXPECT_EQ(underlined_of(sheets[0].lines[0]), "  ^ ^^");
    EXPECT_EQ(text_of(sheets[0].lines[1]), "");

    EXPECT_EQ(text_of(sheets[1].lines[0]), "end");
    const printing::view_line& wide = sheets[1].lines[1];
    EXPECT_TRUE(wide[0].wide);
    EXPECT_EQ(wide[0].ch, 'P');
    EXPECT_TRUE(wide[1].covered);
    // A blank in double width strikes nothing: two empty cells.
    EXPECT_EQ(text_of(wide), "Page  2");
}

} // namespace
