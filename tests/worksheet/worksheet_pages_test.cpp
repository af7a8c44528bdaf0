/*
 * Checks the bytes of whole print jobs: the worksheet pages in normal and double width, the answer
 * key after them, and what an Esc between two rows leaves out. expected_job rebuilds a job from
 * tables of column numbers, placing text with the line class, joining the lines of a row with
 * row_bytes and adding form feeds and width controls. The tests run the real printing with a
 * capturing printer and a scripted keyboard and compare the two. The fixture fills the store with
 * fixed problems, so nothing here depends on random draws.
 */
#include "keys/pc_key.h"
#include "worksheet/answer_key.h"
#include "worksheet/worksheet_pages.h"
#include "worksheet_test_support.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

constexpr std::uint16_t esc = pc_key::esc;
// ESC W switches double-width printing on with 1 and off with 0. The length is given because the
// second sequence ends in a zero byte.
const std::string double_width_on("\x1bW\x01", 3);
const std::string double_width_off("\x1bW\x00", 3);
const std::string interruption = "\n\r** Printing interrupted at your request **";

// A printed line built from what stands in which column (column 1 first).
class line {
public:
    // Grows the line with blanks as far as the text needs and overwrites what stands there. The
    // line thus ends with its last placed cell and gets no further blanks behind it, which matters
    // in a comparison of bytes.
    line& at(int column, const std::string& text)
    {
        const std::size_t first = static_cast<std::size_t>(column - 1);
        if (cells_.size() < first + text.size())
            cells_.resize(first + text.size(), ' ');
        cells_.replace(first, text.size(), text);
        return *this;
    }
    // Right-aligns a number: 1260 ending at column 16 takes columns 13 to 16. The column must not
    // be smaller than the number's length.
    line& ending_at(int column, long value)
    {
        const std::string text = std::to_string(value);
        return at(column - static_cast<int>(text.size()) + 1, text);
    }
    // Pads with blanks up to the width, so unlike ending_at it can leave blanks at the end of the
    // line.
    line& field(int column, int width, long value)
    {
        return at(column, left_aligned(value, static_cast<std::size_t>(width)));
    }
    // Both end columns belong to the bar; 11 to 16 gives six characters.
    line& bar(int first, int last, char c)
    {
        return at(first, std::string(static_cast<std::size_t>(last - first + 1), c));
    }
    const std::string& text() const { return cells_; }

private:
    std::string cells_;
};

// Where the parts of a problem stand, from the column tables of the layouts.
struct column_geometry {
    int step;        // columns from one problem to the next
    int number_end;  // problem number ends here, ")" follows
    int operand_end; // top and bottom numbers end here
    int sign;        // operator sign; the underscores run from here to operand_end
};

struct division_geometry {
    int step;
    int number_end;
    int over_first; // underscores over the dividend
    int over_width;
    int last_over_width; // of the third problem
    int divisor_end;     // the bar follows, then the dividend field
    int field_width;
    int under_first; // underscores under the divisor, four of them
};

// In normal width problem 1 has its number at column 6, its sign at 11 and its operands ending at
// 16; problem 2 has the same 20 columns further on. Large print halves the step, as each character
// takes twice the room.
const column_geometry column_normal{20, 6, 16, 11};
const column_geometry column_large{10, 2, 8, 3};
// Normal width puts the divisor's last digit at column 10, the bar at 11 and the dividend from 12
// to 20. The underscores over the dividend cover 12 to 17, those under the divisor 7 to 10.
const division_geometry division_normal{27, 5, 12, 6, 6, 10, 9, 7};
// The third problem is shifted by 28, so its five upper underscores run from column 35 to 39.
const division_geometry division_large{14, 2, 7, 6, 5, 5, 8, 2};

std::string row_bytes(const line& first, const line& second, const line& third, const line& fourth)
{
    // Only a carriage return stands before the fourth line, so its underscores are printed over
    // the third line. Two line feeds inside the row and ten after it make 12, which is 60 for the
    // five rows of a page.
    return "\r" + first.text() + "\n\r" + second.text() + "\n\r" + third.text() + "\r" + fourth.text() +
           std::string(10, '\n');
}

// Position in the store of problem n (from 1) on worksheet page g (from 1).
int column_position(int g, int n) { return 20 * (g - 1) + 4 * ((n - 1) / 4) + 3 - (n - 1) % 4; }
// Division uses up 15 positions a page: problem 1 of page 2 is at 15 + 0 + 2 - 0 = 17.
int division_position(int g, int n) { return 15 * (g - 1) + 3 * ((n - 1) / 3) + 2 - (n - 1) % 3; }

std::string expected_column_row(const worksheet::problem_store& store, const column_geometry& geo, int g,
                                int n, char sign)
{
    line numbers, tops, bottoms, underscores;
    for (int i = 0; i < 4; ++i) {
        const int shift = i * geo.step;
        // Numbers on the page rise from left to right while the store positions fall, so the first
        // problem of page 1 comes from position 3.
        const int position = column_position(g, n + i);
        numbers.ending_at(geo.number_end + shift, n + i).at(geo.number_end + shift + 1, ")");
        tops.ending_at(geo.operand_end + shift, store.at(position).top);
        bottoms.at(geo.sign + shift, std::string(1, sign))
            .ending_at(geo.operand_end + shift, store.at(position).bottom);
        underscores.bar(geo.sign + shift, geo.operand_end + shift, '_');
    }
    return row_bytes(numbers, tops, bottoms, underscores);
}

std::string expected_division_row(const worksheet::problem_store& store, const division_geometry& geo, int g,
                                  int n)
{
    line numbers, overs, problems, unders;
    for (int i = 0; i < 3; ++i) {
        const int shift = i * geo.step;
        const int position = division_position(g, n + i);
        // The last problem ends the line, so its dividend field is only as wide as a four-digit
        // number, and its upper bar has a width of its own.
        const bool last = i == 2;
        numbers.ending_at(geo.number_end + shift, n + i).at(geo.number_end + shift + 1, ")");
        overs.bar(geo.over_first + shift,
                  geo.over_first + shift + (last ? geo.last_over_width : geo.over_width) - 1, '_');
        problems.ending_at(geo.divisor_end + shift, store.at(position).bottom)
            .at(geo.divisor_end + shift + 1, "|")
            .field(geo.divisor_end + shift + 2, last ? 4 : geo.field_width, store.at(position).top);
        unders.bar(geo.under_first + shift, geo.under_first + shift + 3, '_');
    }
    return row_bytes(numbers, overs, problems, unders);
}

// The whole job as the printer should get it; `stop_after_row` counts rows
// over all pages from 1, 0 for an uninterrupted job, whose key is `key`.
std::string expected_job(const worksheet::problem_store& store, char operation, int pages, bool large,
                         int stop_after_row, const std::string& key)
{
    const char sign = operation == '*' ? 'x' : operation;
    std::string job = large ? double_width_on : "";
    int rows_printed = 0;
    // Both loops test this before they go on. A stop after row 5 therefore leaves out the form
    // feed to page 2, not only the rows there.
    const auto stopped = [&] { return stop_after_row != 0 && rows_printed == stop_after_row; };
    for (int g = 1; g <= pages && !stopped(); ++g) {
        if (g > 1)
            job += "\f";
        for (int row = 0; row < 5 && !stopped(); ++row) {
            if (operation == '/')
                job += expected_division_row(store, large ? division_large : division_normal, g, 1 + 3 * row);
            else
                job += expected_column_row(store, large ? column_large : column_normal, g, 1 + 4 * row, sign);
            // The page number belongs to the fifth row and is written before the stop takes
            // effect, so an Esc after that row still leaves it on the page. The indent is halved
            // in large print.
            if (row == 4)
                job.append("\r").append(large ? 18 : 36, ' ').append("Page ").append(std::to_string(g));
            ++rows_printed;
        }
    }
    if (stopped())
        job += interruption;
    // The last page is ejected and the width reset after an interruption too; only the answer key
    // is dropped.
    job += "\f";
    if (large)
        job += double_width_off;
    if (stop_after_row == 0)
        job += key;
    return job;
}

class worksheet_pages : public worksheet_state {
protected:
    void SetUp() override
    {
        worksheet_state::SetUp();
        // Numbers of one to four digits, different at every position.
        const int bases[] = {3, 47, 512, 9001};
        // Position 0 gets 3, position 1 gets 48, position 2 gets 514 and position 3 gets 9004 on
        // top. Bottoms lie between 2 and 98, so division is possible everywhere, but a top may be
        // smaller than its bottom: position 4 holds 7 and 54.
        for (int position = 0; position < 180; ++position)
            put_problem(position, static_cast<std::int16_t>(bases[position % 4] + position),
                        static_cast<std::int16_t>(2 + position * 13 % 97));
    }

    // The key as print_answer_key writes it for the current options.
    std::string answer_key_alone() const
    {
        capture_printer key;
        worksheet::print_answer_key(current_sheet(), key);
        return key.bytes;
    }

    worksheet::print_end print(capture_printer& printer, scripted_keyboard& keyboard) const
    {
        return worksheet::print_worksheet_pages(current_sheet(), printer, keyboard);
    }

    static void expect_flushed_once_at_end(const capture_printer& printer)
    {
        EXPECT_EQ(printer.flushes, 1);
        // Equal sizes mean that nothing was written after the flush.
        EXPECT_EQ(printer.bytes_at_last_flush, printer.bytes.size());
    }
};

struct layout_case {
    char operation;
    char print_large;
    int pages;
};

std::vector<layout_case> layout_cases()
{
    std::vector<layout_case> cases;
    for (char operation : std::string("+-*/"))
        for (char print_large : std::string("NY"))
            for (int pages : {1, 2, 9})
                cases.push_back({operation, print_large, pages});
    return cases;
}

TEST_F(worksheet_pages, whole_jobs_in_every_layout)
{
    for (const layout_case& c : layout_cases()) {
        set_options(c.operation, c.pages, c.print_large);
        // The key comes from print_answer_key itself, so this test checks that it follows the
        // pages unchanged, not what it says.
        const std::string key = answer_key_alone();
        capture_printer printer;
        scripted_keyboard keyboard;
        print(printer, keyboard);
        const std::string expected = expected_job(store, c.operation, c.pages, c.print_large == 'Y', 0, key);
        EXPECT_EQ(printer.bytes, expected)
            << "operation " << c.operation << ", large " << c.print_large << ", pages " << c.pages;
        expect_flushed_once_at_end(printer);
        // The keyboard is looked at once after each of the five rows, including the last row of
        // the job.
        EXPECT_EQ(keyboard.checks, 5 * c.pages);
        EXPECT_EQ(worksheet_options.operation, c.operation);
    }
}

// The pages part alone is the job up to its answer key, in normal width at
// its end, with no flush: a run may send the key elsewhere or later.
TEST_F(worksheet_pages, the_pages_part_is_the_job_without_its_key)
{
    for (const layout_case& c : layout_cases()) {
        for (const int stop_after_row : {0, 2}) {
            set_options(c.operation, c.pages, c.print_large);
            capture_printer printer;
            scripted_keyboard keyboard;
            if (stop_after_row != 0)
                keyboard.keys = {{stop_after_row, esc}};
            const worksheet::print_end end = worksheet::print_sheet_pages(current_sheet(), printer, keyboard);
            // When the job stops, expected_job does not add the key, so the text passed for it
            // must not show up.
            EXPECT_EQ(printer.bytes, expected_job(store, c.operation, c.pages, c.print_large == 'Y',
                                                  stop_after_row, stop_after_row == 0 ? "" : "unused"))
                << "operation " << c.operation << ", large " << c.print_large << ", pages " << c.pages
                << ", stopped after row " << stop_after_row;
            EXPECT_EQ(end, stop_after_row == 0 ? worksheet::print_end::complete
                                               : worksheet::print_end::interrupted);
            EXPECT_EQ(printer.flushes, 0);
        }
    }
}

TEST_F(worksheet_pages, form_feeds_and_double_width_controls)
{
    for (const layout_case& c : layout_cases()) {
        set_options(c.operation, c.pages, c.print_large);
        capture_printer printer;
        scripted_keyboard keyboard;
        print(printer, keyboard);
        const std::size_t key_start = printer.bytes.find("                              *** Answers ***");
        ASSERT_NE(key_start, std::string::npos);
        const std::string pages = printer.bytes.substr(0, key_start);
        const std::string where = std::string("operation ") + c.operation + ", large " + c.print_large;
        // There is one form feed between pages and one after the last, which adds up to the number
        // of pages.
        EXPECT_EQ(std::count(pages.begin(), pages.end(), '\f'), c.pages) << where;
        // In large print the three bytes that switch the width come before the first carriage
        // return.
        EXPECT_EQ(pages[c.print_large == 'Y' ? 3 : 0], '\r') << where; // no form feed before page 1
        if (c.print_large == 'Y') {
            EXPECT_EQ(pages.substr(0, 3), double_width_on) << where;
            EXPECT_EQ(pages.substr(pages.size() - 4), "\f" + double_width_off) << where;
            EXPECT_EQ(std::count(pages.begin(), pages.end(), '\x1b'), 2) << where;
        } else {
            EXPECT_EQ(pages.find('\x1b'), std::string::npos) << where;
            EXPECT_EQ(pages.back(), '\f') << where;
        }
        const std::string key = printer.bytes.substr(key_start);
        EXPECT_EQ(key.find('\x1b'), std::string::npos) << where;
    }
}

TEST_F(worksheet_pages, first_row_of_an_addition_page_in_normal_width)
{
    put_problem(0, 1260, 1105);
    put_problem(1, 77, 9);
    put_problem(2, 305, 48);
    put_problem(3, 4821, 396);
    set_options('+', 1, 'N');
    capture_printer printer;
    scripted_keyboard keyboard;
    print(printer, keyboard);
    const std::string expected =
        "\r     1)                  2)                  3)                  4)"
        "\n\r            4821                 305                  77                1260"
        "\n\r          +  396              +   48              +    9              + 1105"
        "\r          ______              ______              ______              ______" +
        std::string(10, '\n');
    // Position 3 stands on the left and position 0 on the right, so 4821 + 396 is problem 1.
    EXPECT_EQ(printer.bytes.substr(0, expected.size()), expected);
}

TEST_F(worksheet_pages, second_division_page_runs_on_from_position_fifteen)
{
    set_options('/', 2, 'N');
    capture_printer printer;
    scripted_keyboard keyboard;
    print(printer, keyboard);
    const std::size_t page_two = printer.bytes.find('\f') + 1;
    // Skips two line starts after the form feed: the first leads to the upper underscores, the
    // second to the line with divisors and dividends.
    const std::size_t problem_line = printer.bytes.find("\n\r", printer.bytes.find("\n\r", page_two) + 2) + 2;
    const std::string expected = right_aligned(bottom_at(17), 10) + "|" + left_aligned(top_at(17), 9) +
                                 right_aligned(bottom_at(16), 17) + "|" + left_aligned(top_at(16), 9) +
                                 right_aligned(bottom_at(15), 17) + "|" + left_aligned(top_at(15), 4);
    EXPECT_EQ(printer.bytes.substr(problem_line, expected.size()), expected);
    // Problem numbers start again at 1 on each page, although the store positions run on.
    EXPECT_EQ(printer.bytes.substr(page_two, 7), "\r    1)");
}

struct key_case {
    const char* name;
    char operation;
    int pages;
    char print_large;
    // Each pair gives the row after which a key is waiting, counted from 1 over all pages, and the
    // key's 16-bit code.
    std::vector<std::pair<int, std::uint16_t>> keys;
    int stop_after_row; // 0: not interrupted
    std::size_t reads;
};

// At most one waiting key is taken after a row, and printing stops only if it is the full Esc
// code; character 27 with another upper byte does not count. With "a" and Esc both waiting after
// row 1, the first check takes the "a" and the second the Esc, so the job stops after row 2 with
// two reads.
const key_case key_cases[] = {
    {"Esc after the first row", '+', 1, 'N', {{1, esc}}, 1, 1},
    {"Esc after the first row, large multiplication", '*', 3, 'Y', {{1, esc}}, 1, 1},
    {"Esc after the first row of page two", '/', 2, 'Y', {{6, esc}}, 6, 1},
    {"Esc during the last row of the last page", '-', 2, 'N', {{10, esc}}, 10, 1},
    {"Esc during the last row, division", '/', 1, 'Y', {{5, esc}}, 5, 1},
    {"another key is dropped", '+', 1, 'N', {{1, 0x1E61}}, 0, 1},
    {"character 27 with another scan code", '*', 1, 'N', {{2, 0x1A1B}, {3, 0x001B}}, 0, 2},
    {"Esc behind another key", '+', 2, 'Y', {{1, 0x1E61}, {1, esc}}, 2, 2},
    {"one key a row, the rest stays waiting",
     '/',
     1,
     'N',
     {{1, 0x1E61}, {1, 0x3062}, {1, 0x2E63}, {1, 0x2064}, {1, 0x1265}, {1, 0x2166}, {1, esc}},
     0,
     5},
    {"Esc after printing ends", '+', 1, 'N', {{6, esc}}, 0, 0},
};

TEST_F(worksheet_pages, keys_between_rows)
{
    for (const key_case& c : key_cases) {
        set_options(c.operation, c.pages, c.print_large);
        const std::string key = answer_key_alone();
        capture_printer printer;
        scripted_keyboard keyboard;
        keyboard.keys = c.keys;
        print(printer, keyboard);
        EXPECT_EQ(printer.bytes,
                  expected_job(store, c.operation, c.pages, c.print_large == 'Y', c.stop_after_row, key))
            << c.name;
        EXPECT_EQ(keyboard.reads, c.reads) << c.name;
        expect_flushed_once_at_end(printer);
        EXPECT_EQ(worksheet_options.operation, c.operation) << c.name;
    }
}

// The pages show multiplication with the sign "x", the key shows products,
// and the sheet's options keep "*" whether or not printing was stopped.
TEST_F(worksheet_pages, multiplication_shows_x_on_the_pages)
{
    for (int stop_after_row : {0, 3}) {
        set_options('*', 2, 'Y');
        const worksheet::sheet sheet = current_sheet();
        capture_printer printer;
        scripted_keyboard keyboard;
        if (stop_after_row != 0)
            keyboard.keys = {{stop_after_row, esc}};
        EXPECT_EQ(worksheet::print_worksheet_pages(sheet, printer, keyboard),
                  stop_after_row != 0 ? worksheet::print_end::interrupted : worksheet::print_end::complete);
        const std::size_t last_page_end = printer.bytes.find(double_width_off);
        ASSERT_NE(last_page_end, std::string::npos);
        // Cut off before the answer key, so that the search sees the pages alone.
        const std::string pages = printer.bytes.substr(0, last_page_end);
        // In large print the sign is in column 3, so the bottom line starts with two blanks and
        // the sign. The blanks also keep the search for "*" from matching the interruption
        // message, which starts with "**" directly.
        EXPECT_NE(pages.find("\n\r  x"), std::string::npos) << stop_after_row;
        EXPECT_EQ(pages.find("\n\r  *"), std::string::npos) << stop_after_row;
        EXPECT_EQ(sheet.options.operation, '*') << stop_after_row;
    }
}

} // namespace
