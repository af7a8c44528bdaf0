// A whole print job as it comes off the paper: problems generated, pages and
// answer key printed into memory, and the bytes read back the way an Epson
// printer would place them. Every problem must stand where the layout puts
// it, carry the numbers of its place in the store, and find its answer under
// the same number on the answer key.
#include "options/settings.h"
#include "render/draw.h"
#include "render/page_model.h"
#include "render/paper.h"
#include "test_support/command.h"
#include "test_support/fake_ports.h"
#include "test_support/render.h"
#include "worksheet/ports.h"
#include "worksheet/problem_store.h"
#include "worksheet/random.h"
#include "worksheet/sheet.h"
#include "worksheet/worksheet_pages.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <tuple>

#include <gtest/gtest.h>
#include <unistd.h>

namespace {

using test_support::memory_printer;
using no_keys = test_support::scripted_keyboard;

constexpr std::uint16_t seed = 2026;

// Where the parts of a problem stand on a worksheet line, in columns counted
// from 1 on the grid of the print width (5 cpi columns in double width).
struct layout {
    int per_row;
    int step;       // from one problem of a row to the next
    int number_end; // problem number; ")" follows
    // Column layout: top and bottom number end in the same column.
    int operand_end;
    int sign;
    // Division layout: divisor, bar, left-aligned dividend.
    int divisor_end;
    int dividend_first;
    int pitch;      // tenths of an inch per column
    int footer_col; // where "Page" starts
};

constexpr layout column_normal{4, 20, 6, 16, 11, 0, 0, 1, 37};
constexpr layout column_double{4, 10, 2, 8, 3, 0, 0, 2, 19};
constexpr layout division_normal{3, 27, 5, 0, 0, 10, 12, 1, 37};
constexpr layout division_double{3, 14, 2, 0, 0, 5, 7, 2, 19};

const layout& layout_for(char operation, bool large)
{
    if (operation == '/')
        return large ? division_double : division_normal;
    return large ? column_double : column_normal;
}

bool digit_at(const std::string& text, int index)
{
    return index >= 0 && index < static_cast<int>(text.size()) &&
           std::isdigit(static_cast<unsigned char>(text[static_cast<std::size_t>(index)]));
}

// The number whose last digit stands in column `column`, standing alone.
std::optional<long> number_ending_at(const std::string& text, int column)
{
    const int last = column - 1;
    if (!digit_at(text, last) || digit_at(text, last + 1))
        return std::nullopt;
    int first = last;
    while (digit_at(text, first - 1))
        --first;
    return std::stol(
        text.substr(static_cast<std::size_t>(first), static_cast<std::size_t>(last - first + 1)));
}

// The number whose first digit stands in column `column`, standing alone.
std::optional<long> number_starting_at(const std::string& text, int column)
{
    const int first = column - 1;
    if (!digit_at(text, first) || digit_at(text, first - 1))
        return std::nullopt;
    int last = first;
    while (digit_at(text, last + 1))
        ++last;
    return std::stol(
        text.substr(static_cast<std::size_t>(first), static_cast<std::size_t>(last - first + 1)));
}

char char_at(const std::string& text, int column)
{
    return column >= 1 && column <= static_cast<int>(text.size()) ? text[static_cast<std::size_t>(column - 1)]
                                                                  : ' ';
}

// Position in the store of problem n (from 1) of worksheet page g (from 1):
// the columns of a row take the row's positions in descending order, and a
// division page takes 15 positions, running on across store pages.
int store_position(char operation, int g, int n)
{
    if (operation == '/')
        return 15 * (g - 1) + 3 * ((n - 1) / 3) + 2 - (n - 1) % 3;
    return 20 * (g - 1) + 4 * ((n - 1) / 4) + 3 - (n - 1) % 4;
}

// One problem as read off a worksheet sheet.
struct problem_read {
    std::optional<long> number;
    std::optional<long> top;
    std::optional<long> bottom;
    char sign = ' ';
};

problem_read read_problem(const render::page& sheet, char operation, bool large, int n)
{
    const layout& l = layout_for(operation, large);
    const int row = (n - 1) / l.per_row;
    const int shift = l.step * ((n - 1) % l.per_row);
    const std::string number_line = test_support::line_text(sheet, 12 * row, l.pitch);
    const std::string second_line = test_support::line_text(sheet, 12 * row + 1, l.pitch);
    const std::string problem_line = test_support::line_text(sheet, 12 * row + 2, l.pitch);

    problem_read p;
    if (char_at(number_line, l.number_end + shift + 1) == ')')
        p.number = number_ending_at(number_line, l.number_end + shift);
    if (operation == '/') {
        if (char_at(problem_line, l.divisor_end + shift + 1) == '|') {
            p.bottom = number_ending_at(problem_line, l.divisor_end + shift);
            p.top = number_starting_at(problem_line, l.dividend_first + shift);
        }
    } else {
        p.top = number_ending_at(second_line, l.operand_end + shift);
        p.bottom = number_ending_at(problem_line, l.operand_end + shift);
        p.sign = char_at(problem_line, l.sign + shift);
    }
    return p;
}

// The parts of one problem's entry on the answer key, columns from 1.
struct answer_read {
    std::optional<long> number;
    std::optional<long> answer; // sum, difference or product; whole quotient
    std::optional<long> remainder;
    std::optional<double> quotient;
};

answer_read read_answer(const render::page& key, char operation, int g, int n)
{
    const bool division = operation == '/';
    const int per_row = division ? 3 : 4;
    const int row = (n - 1) / per_row;
    const int shift = (division ? 25 : 19) * ((n - 1) % per_row);
    // The header takes the first line; each page five rows and an empty line.
    const std::string line = test_support::line_text(key, 1 + 6 * (g - 1) + row);

    answer_read a;
    if (!line.starts_with("Pg " + std::to_string(g) + ":") || char_at(line, 9 + shift) != ')')
        return a;
    a.number = number_ending_at(line, 8 + shift);
    if (!division) {
        a.answer = number_ending_at(line, 18 + shift);
        return a;
    }
    if (char_at(line, 18 + shift) == '/' && line.substr(static_cast<std::size_t>(22 + shift), 3) == " R ") {
        a.quotient = std::strtod(line.substr(static_cast<std::size_t>(10 + shift), 7).c_str(), nullptr);
        a.answer = number_ending_at(line, 22 + shift);
        a.remainder = number_starting_at(line, 26 + shift);
    }
    return a;
}

using job_case = std::tuple<char, char, int>; // operation, print_large, pages

class whole_job : public ::testing::TestWithParam<job_case> {
protected:
    void SetUp() override
    {
        const auto [operation, large, pages] = GetParam();
        options::worksheet_options values;
        values.operation = operation;
        values.print_large = large;
        values.pages = static_cast<char>('0' + pages);
        // Four-digit tops over two-digit bottoms: numbers of unequal widths
        // must still end in the same column.
        values.digits1 = '4';
        values.digits2 = '2';
        worksheet::random_generator generator;
        worksheet::seed_random(generator, seed);
        worksheet::generate_problems(values, generator, store_);
        memory_printer printer;
        no_keys keyboard;
        worksheet::print_worksheet_pages(worksheet::lay_out_sheet(values, seed, store_), printer, keyboard);
        bytes_ = printer.bytes;
        model_ = render::interpret(bytes_);
    }

    std::int16_t top_at(int position) const { return store_.at(position).top; }
    std::int16_t bottom_at(int position) const { return store_.at(position).bottom; }

    worksheet::problem_store store_;
    std::string bytes_;
    render::page_model model_;
};

TEST_P(whole_job, pages_then_the_answer_key_on_a_sheet_of_its_own)
{
    const int pages = std::get<2>(GetParam());
    ASSERT_EQ(model_.pages.size(), static_cast<std::size_t>(pages + 1));
    const render::page& key = model_.pages.back();
    EXPECT_EQ(test_support::line_text(key, 0), std::string(30, ' ') + "*** Answers ***");
    EXPECT_EQ(test_support::line_text(key, 1).substr(0, 5), "Pg 1:") << "the key is in normal width";
}

TEST_P(whole_job, every_problem_stands_in_its_columns_with_the_numbers_of_its_store_position)
{
    const auto [operation, large, pages] = GetParam();
    const bool is_large = large == 'Y';
    const layout& l = layout_for(operation, is_large);
    const int per_page = 5 * l.per_row;
    // The division layout has no sign; multiplication shows the letter x.
    const char sign = operation == '/' ? ' ' : operation == '*' ? 'x' : operation;
    ASSERT_EQ(model_.pages.size(), static_cast<std::size_t>(pages + 1));

    for (int g = 1; g <= pages; ++g) {
        const render::page& sheet = model_.pages[static_cast<std::size_t>(g - 1)];
        for (int n = 1; n <= per_page; ++n) {
            SCOPED_TRACE("page " + std::to_string(g) + ", problem " + std::to_string(n));
            const int position = store_position(operation, g, n);
            const problem_read p = read_problem(sheet, operation, is_large, n);
            EXPECT_EQ(p.number, n);
            EXPECT_EQ(p.top, top_at(position));
            EXPECT_EQ(p.bottom, bottom_at(position));
            EXPECT_EQ(p.sign, sign);
        }
        EXPECT_EQ(test_support::line_text(sheet, 60, l.pitch),
                  std::string(static_cast<std::size_t>(l.footer_col - 1), ' ') + "Page " + std::to_string(g));
    }
}

TEST_P(whole_job, the_key_answers_each_problem_under_its_worksheet_number)
{
    const auto [operation, large, pages] = GetParam();
    const bool is_large = large == 'Y';
    const int per_page = operation == '/' ? 15 : 20;
    ASSERT_EQ(model_.pages.size(), static_cast<std::size_t>(pages + 1));
    const render::page& key = model_.pages.back();

    for (int g = 1; g <= pages; ++g) {
        const render::page& sheet = model_.pages[static_cast<std::size_t>(g - 1)];
        for (int n = 1; n <= per_page; ++n) {
            SCOPED_TRACE("page " + std::to_string(g) + ", problem " + std::to_string(n));
            const problem_read p = read_problem(sheet, operation, is_large, n);
            ASSERT_TRUE(p.top && p.bottom);
            const long top = *p.top;
            const long bottom = *p.bottom;
            const answer_read a = read_answer(key, operation, g, n);
            EXPECT_EQ(a.number, n);
            switch (operation) {
            case '+': EXPECT_EQ(a.answer, top + bottom); break;
            case '-': EXPECT_EQ(a.answer, top - bottom); break;
            case '*': EXPECT_EQ(a.answer, top * bottom); break;
            default:
                EXPECT_EQ(a.answer, top / bottom);
                EXPECT_EQ(a.remainder, top % bottom);
                ASSERT_TRUE(a.quotient);
                EXPECT_NEAR(*a.quotient, static_cast<double>(top) / static_cast<double>(bottom), 0.0051);
            }
        }
    }
}

bool have_pdftotext() { return std::system("command -v pdftotext >/dev/null 2>&1") == 0; }

TEST_P(whole_job, pdf_shows_every_sheet_and_the_answers)
{
    const int pages = std::get<2>(GetParam());
    std::string pdf;
    std::string error;
    ASSERT_TRUE(test_support::render_pdf(model_, render::default_paper(), pdf, error)) << error;
    if (!have_pdftotext())
        GTEST_SKIP() << "pdftotext (poppler-utils) not installed";

    char path[] = "/tmp/tallora-whole-job-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    std::ofstream(path, std::ios::binary) << pdf;
    int status = -1;
    const std::string text =
        test_support::command_output("pdftotext '" + std::string(path) + "' - 2>/dev/null", &status);
    EXPECT_EQ(status, 0);
    // qpdf finds no fault in it (scripts/packages.txt installs qpdf).
    const std::string check =
        test_support::command_output("qpdf --check '" + std::string(path) + "' 2>&1", &status);
    EXPECT_EQ(status, 0) << check;
    unlink(path);

    EXPECT_NE(text.find("*** Answers ***"), std::string::npos) << text;
    // pdftotext ends every page with a form feed.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\f'), pages + 1);
}

std::string case_name(const ::testing::TestParamInfo<job_case>& info)
{
    const auto [operation, large, pages] = info.param;
    const char* op = operation == '+'   ? "addition"
                     : operation == '-' ? "subtraction"
                     : operation == '*' ? "multiplication"
                                        : "division";
    return std::string(op) + (large == 'Y' ? "_double_width_" : "_normal_width_") + std::to_string(pages) +
           "_pages";
}

INSTANTIATE_TEST_SUITE_P(jobs, whole_job,
                         ::testing::Combine(::testing::Values('+', '-', '*', '/'),
                                            ::testing::Values('N', 'Y'), ::testing::Values(1, 3)),
                         case_name);

} // namespace
