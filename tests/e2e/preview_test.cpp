// F2 shows the sheet F10 would print, as it prints; F10 there prints that
// sheet, F9 prints the last sheet again, and looking first changes nothing
// of what F10 prints.
#include "form/print_message.h"
#include "tallora_fixture.h"
#include "test_support/files.h"
#include "test_support/options.h"
#include "worksheet/sheet.h"
#include "worksheet/worksheet_pages.h"

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace tallora_e2e;
using test_support::options_from;
using test_support::read_file;

constexpr const char* previewed_values = "/322YYYN"; // division, 3 pages, normal width
// The preview lies over the form below its clock: its status row, then the
// name line and the title a PDF sets above the sheet, then the sheet's lines
// from screen row 6, column 1.
constexpr int heading_row = 4;
constexpr int title_row = 5;
constexpr int first_line_row = 6;

std::vector<worksheet::sheet> sheets(int count)
{
    return worksheet::make_sheets({options_from(previewed_values), preview_seed, count});
}

class preview : public ::testing::Test {
protected:
    temp_dir dir;
    const std::string printer = dir / "job.prn";
    std::unique_ptr<e2e::terminal_session> t;

    void SetUp() override
    {
        start_options options;
        options.args = {"--seed", std::to_string(preview_seed), "--operation", "/", "--pages", "3", "--large",
                        "n"};
        options.env = {{"TALLORA_PRINTER", printer}};
        t = start_tallora(options);
        ASSERT_TRUE(wait_for_form(*t));
        ASSERT_EQ(values(*t), previewed_values);
    }

    // Waits for the form back after the job of `sheet`, with its message.
    bool printed(const worksheet::sheet& sheet)
    {
        return wait_for_form(
            *t, 1,
            form::print_job_message({printing::job_report::outcome::appended, printer, 0, {}}, sheet.seed));
    }
};

TEST_F(preview, shows_the_first_problems_as_they_print)
{
    press(*t, k_f2);
    ASSERT_TRUE(
        t->wait_for_text(preview_status_row, 2, "Sheet " + std::to_string(preview_seed) + "   Page 1 of 3"));
    const worksheet::sheet sheet = sheets(1)[0];
    const std::vector<worksheet::problem>& page = sheet.pages[0];
    char numbers[80];
    std::snprintf(numbers, sizeof numbers, "%5d)%26d)%26d)", 1, 2, 3);
    char problems[80];
    std::snprintf(problems, sizeof problems, "%10d|%-9d%17d|%-9d%17d|%-4d", page[0].bottom, page[0].top,
                  page[1].bottom, page[1].top, page[2].bottom, page[2].top);
    // The help row is drawn last.
    ASSERT_TRUE(t->wait_for_text(preview_help_row, 2, "Up Down PgUp PgDn"));
    EXPECT_EQ(t->text(heading_row, 1, 10), "Name _____") << t->dump();
    EXPECT_EQ(t->text(title_row, 1, 47), "Division, 2-digit by 2-digit, with remainders  ") << t->dump();
    EXPECT_EQ(t->text(first_line_row, 1, 33), std::string(numbers).substr(0, 33)) << t->dump();
    // The underscores of the fourth write stand over the divisors: the
    // divisors show underlined, the blanks between as underscores.
    const std::string line = t->text(first_line_row + 2, 1, 69);
    std::string without_underscores = line;
    for (char& c : without_underscores)
        c = c == '_' ? ' ' : c;
    EXPECT_EQ(without_underscores, std::string(problems)) << t->dump();
    EXPECT_EQ(line.substr(0, 10), "      __" + std::to_string(page[0].bottom)) << line;

    press(*t, k_esc);
    ASSERT_TRUE(wait_for_form(*t));
    EXPECT_EQ(values(*t), previewed_values);
}

// Without labels the PDF sets nothing above the sheet, and the preview shows
// nothing there: the sheet's lines start under the status row.
TEST(preview_without_labels, shows_no_name_line_or_title)
{
    start_options options;
    options.args = {
        "--seed",    std::to_string(preview_seed), "--operation", "/", "--pages", "3", "--large", "n",
        "--no-label"};
    auto t = start_tallora(options);
    ASSERT_TRUE(wait_for_form(*t));
    press(*t, k_f2);
    ASSERT_TRUE(t->wait_for_text(preview_help_row, 2, "Up Down PgUp PgDn"));
    char numbers[80];
    std::snprintf(numbers, sizeof numbers, "%5d)%26d)%26d)", 1, 2, 3);
    EXPECT_EQ(t->text(heading_row, 1, 33), std::string(numbers).substr(0, 33)) << t->dump();
    press(*t, k_esc);
    EXPECT_TRUE(wait_for_form(*t));
}

// On a terminal of 24 lines the preview is whole too: its last row, a blank
// one, is the one left out, and its frame closes on the terminal's last line.
TEST(preview_in_24_lines, is_drawn_whole)
{
    start_options options;
    options.rows = 24;
    options.args = {"--seed", std::to_string(preview_seed)};
    auto t = start_tallora(options);
    ASSERT_TRUE(wait_for_form(*t));
    press(*t, k_f2);
    ASSERT_TRUE(t->wait_for_text(preview_help_row, 2, "Up Down PgUp PgDn"));
    EXPECT_EQ(t->text(preview_status_row, 2, 6), "Sheet ");
    EXPECT_EQ(t->text(23, 0, 2), "╚═") << t->dump();
    EXPECT_EQ(t->text(23, 78, 2), "═╝") << t->dump();
    press(*t, k_esc);
    EXPECT_TRUE(wait_for_form(*t));
}

// F10 in the preview prints the sheet shown, the bytes `tallora print` makes
// for the same seed; F9 prints it again; the next F10 goes on from there.
TEST_F(preview, f10_prints_the_sheet_shown_and_f9_prints_it_again)
{
    const std::vector<worksheet::sheet> run = sheets(2);
    press(*t, k_f9);
    ASSERT_TRUE(wait_for_form(*t, 1, "No sheet printed yet - F10 prints one, F2 shows it first"));

    press(*t, k_f2);
    ASSERT_TRUE(t->wait_for_text(preview_status_row, 2, "Sheet " + std::to_string(preview_seed)));
    press(*t, k_f10);
    ASSERT_TRUE(printed(run[0]));
    std::string want = worksheet::sheet_bytes(run[0]);
    EXPECT_TRUE(read_file(printer) == want);

    press(*t, k_down);
    ASSERT_TRUE(wait_for_form(*t, 2));
    press(*t, k_f9);
    ASSERT_TRUE(printed(run[0]));
    want += worksheet::sheet_bytes(run[0]);
    EXPECT_TRUE(read_file(printer) == want);

    press(*t, k_f10);
    ASSERT_TRUE(printed(run[1]));
    want += worksheet::sheet_bytes(run[1]);
    EXPECT_TRUE(read_file(printer) == want);
}

// Looking does not draw: after a preview and Esc, F10 prints what it would
// have printed without one, and the form is as it was.
TEST_F(preview, looking_first_changes_nothing_of_what_f10_prints)
{
    press(*t, k_f2);
    ASSERT_TRUE(t->wait_for_text(preview_status_row, 2, "Sheet " + std::to_string(preview_seed)));
    press(*t, k_page_down);
    press(*t, k_esc);
    ASSERT_TRUE(wait_for_form(*t));
    press(*t, k_f10);
    const worksheet::sheet first = sheets(1)[0];
    ASSERT_TRUE(printed(first));
    EXPECT_TRUE(read_file(printer) == worksheet::sheet_bytes(first));
}

} // namespace
