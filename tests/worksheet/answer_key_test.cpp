/*
 * Checks the printed answer key byte for byte. The fixture prints the current sheet into a
 * capturing printer, and the tests compare the result either with a whole key rebuilt by
 * expected_key from the problem store or with hand-worked rows cut out by row_text. The rebuilding
 * functions read the store in the order in which the worksheet pages number their problems, so a
 * change to that numbering has to be made here as well. Options and problems must be set before
 * printed_key is called, since it prints the sheet as it stands at that moment.
 */
#include "worksheet/answer_key.h"
#include "worksheet_test_support.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

const std::string header = std::string(30, ' ') + "*** Answers ***";

class answer_key : public worksheet_state {
protected:
    std::string printed_key() const
    {
        capture_printer printer;
        worksheet::print_answer_key(current_sheet(), printer);
        // Printing the key leaves the flush to its caller, which lets a whole job be flushed once
        // at its end.
        EXPECT_EQ(printer.flushes, 0);
        return printer.bytes;
    }

    // The row of page `page` that begins with problem number n, after its "\n\r".
    static std::string row_text(const std::string& key, int page, int n)
    {
        // n has to be the first number of a row (1, 5, 9, ... for columns, 1, 4, 7, ... for
        // division), because the label "Pg p:" stands only in front of that one.
        const std::string label = "Pg " + std::to_string(page) + ":" + right_aligned(n, 3) + ")";
        const std::size_t start = key.find("\n\r" + label);
        EXPECT_NE(start, std::string::npos) << label;
        // The last row of a page ends at the lone line feed that closes the page.
        const std::size_t end = key.find_first_of("\n\f", start + 2);
        return key.substr(start + 2, end - start - 2);
    }
};

// Columns 1 to 75: "Pg p:", then each problem's number and answer.
std::string expected_column_answer_row(const worksheet::problem_store& store, char operation, int page,
                                       int first_n, const int (&positions)[4])
{
    std::string row = "Pg " + std::to_string(page) + ":";
    // The first number follows "Pg p:" directly; the others are wider to leave a gap after the
    // previous answer. The row is 5 + 13 + 3 * 19 = 75 columns long.
    const std::size_t number_widths[] = {3, 9, 9, 9};
    for (int i = 0; i < 4; ++i) {
        const long top = store.at(positions[i]).top;
        const long bottom = store.at(positions[i]).bottom;
        const long answer = operation == '+' ? top + bottom : operation == '-' ? top - bottom : top * bottom;
        row += right_aligned(first_n + i, number_widths[i]) + ") " + right_aligned(answer, 8);
    }
    return row;
}

// Columns 1 to 81: each problem's number, decimal and whole quotient, remainder.
std::string expected_division_answer_row(const worksheet::problem_store& store, int page, int first_n,
                                         const int (&positions)[3])
{
    std::string row = "Pg " + std::to_string(page) + ":";
    const std::size_t number_widths[] = {3, 2, 2};
    for (int i = 0; i < 3; ++i) {
        const int top = store.at(positions[i]).top;
        const int bottom = store.at(positions[i]).bottom;
        // The expected text is rounded from the single-precision quotient, which matters near a
        // half: 47/40 lies just below 1.175 there and gives 1.17.
        const float quotient = static_cast<float>(top) / static_cast<float>(bottom);
        row += right_aligned(first_n + i, number_widths[i]) + ") " + half_up_two_decimals(quotient) + "/" +
               right_aligned(top / bottom, 4) + " R " + left_aligned(top % bottom, 6);
    }
    return row;
}

// The whole key from the problem numbering of the worksheet pages.
std::string expected_key(const worksheet::problem_store& store, char operation, int pages)
{
    std::string key = header;
    for (int page = 1; page <= pages; ++page) {
        for (int row = 0; row < 5; ++row) {
            key += "\n\r";
            if (operation == '/') {
                int positions[3];
                for (int i = 0; i < 3; ++i) {
                    const int n = 3 * row + i + 1;
                    // Positions run backwards within a row of three. On page 2, problem 1 is at 15
                    // + 0 + 2 - 0 = 17 and problem 3 at 15.
                    positions[i] = 15 * (page - 1) + 3 * ((n - 1) / 3) + 2 - (n - 1) % 3;
                }
                key += expected_division_answer_row(store, page, 3 * row + 1, positions);
            } else {
                int positions[4];
                for (int i = 0; i < 4; ++i) {
                    const int n = 4 * row + i + 1;
                    // With four in a row, problem 1 of page 1 is at position 3, problem 4 at 0 and
                    // problem 5 at 4 + 3 = 7.
                    positions[i] = 20 * (page - 1) + 4 * ((n - 1) / 4) + 3 - (n - 1) % 4;
                }
                key += expected_column_answer_row(store, operation, page, 4 * row + 1, positions);
            }
        }
        // Five rows and this closing line feed make the 6 line feeds a page that the test below
        // counts; the form feed comes once, after the last page.
        key += "\n";
    }
    return key + "\f";
}

TEST_F(answer_key, whole_keys_of_generated_jobs)
{
    for (char operation : std::string("+-*/")) {
        for (int pages : {1, 2, 9}) {
            // Called again by hand so that no job starts from the options and problems of the one
            // before.
            SetUp();
            worksheet_options.operation = operation;
            worksheet_options.pages = static_cast<char>('0' + pages);
            worksheet_options.digits1 = '4';
            worksheet_options.digits2 = operation == '/' ? '2' : '4';
            seed_random(static_cast<std::uint16_t>(1000 + pages));
            generate_problems();
            const std::string key = printed_key();
            EXPECT_EQ(key, expected_key(store, operation, pages)) << operation << ", " << pages << " pages";
            EXPECT_EQ(std::count(key.begin(), key.end(), '\n'), 6 * pages) << operation;
            EXPECT_EQ(std::count(key.begin(), key.end(), '\f'), 1) << operation;
            EXPECT_EQ(key.back(), '\f') << operation;
        }
    }
}

TEST_F(answer_key, one_page_sizes)
{
    // A column key is 45 characters of header, 5 * (2 + 75) of rows and 2 closing bytes, 432 in
    // all; division rows have 81 columns, which gives 462. The page count is left at the fixture's
    // default, and the sizes hold for one page.
    const struct {
        char operation;
        std::size_t size;
    } cases[] = {{'+', 432}, {'-', 432}, {'*', 432}, {'/', 462}};
    for (int position = 0; position < 20; ++position)
        put_problem(position, 9999, 9999);
    for (const auto& c : cases) {
        worksheet_options.operation = c.operation;
        EXPECT_EQ(printed_key().size(), c.size) << c.operation;
    }
}

TEST_F(answer_key, first_row_of_the_addition_example)
{
    put_problem(0, 23, 15);
    put_problem(1, 47, 12);
    put_problem(2, 88, 34);
    put_problem(3, 56, 21);
    // Problem 1 comes from position 3, 56 + 21 = 77, and problem 4 from position 0, 23 + 15 = 38.
    EXPECT_EQ(row_text(printed_key(), 1, 1),
              "Pg 1:  1)       77        2)      122        3)       59        4)       38");
}

TEST_F(answer_key, first_row_of_the_division_example)
{
    worksheet_options.operation = '/';
    put_problem(0, 25, 8);
    put_problem(1, 86, 7);
    put_problem(2, 19, 4);
    // The whole page is printed, so the remaining problems need a divisor other than zero.
    for (int position = 3; position < 20; ++position)
        put_problem(position, 9, 3);
    EXPECT_EQ(row_text(printed_key(), 1, 1),
              "Pg 1:  1)    4.75/   4 R 3      2)   12.29/  12 R 2      3)    3.13/   3 R 1     ");
}

// Each pair stands at position 0, so it is the row's last problem, columns 61 to 76.
TEST_F(answer_key, division_answers)
{
    const struct {
        std::int16_t top;
        std::int16_t bottom;
        const char* expected;
    } cases[] = {
        {25, 8, "   3.13/   3 R 1"}, {47, 40, "   1.17/   1 R 7"},  {43, 40, "   1.08/   1 R 3"},
        {20, 5, "   4.00/   4 R 0"}, {9999, 2, "4999.50/4999 R 1"},
    };
    worksheet_options.operation = '/';
    for (int position = 1; position < 20; ++position)
        put_problem(position, 9, 3);
    for (const auto& c : cases) {
        put_problem(0, c.top, c.bottom);
        // The third problem starts at offset 56 with a two-character number and ") ", so its
        // quotient begins at 60. The 16 characters are 7 + 1 + 4 + 3 and a one-digit remainder.
        EXPECT_EQ(row_text(printed_key(), 1, 1).substr(60, 16), c.expected) << c.top << "/" << c.bottom;
    }
}

TEST_F(answer_key, largest_product_fills_its_field)
{
    worksheet_options.operation = '*';
    for (int position = 0; position < 20; ++position)
        put_problem(position, 9999, 9999);
    const std::string row = row_text(printed_key(), 1, 1);
    // 9999 * 9999 has eight digits, the full width of the answer field, so one blank remains after
    // ")".
    EXPECT_EQ(row, "Pg 1:  1) 99980001        2) 99980001        3) 99980001        4) 99980001");
}

TEST_F(answer_key, exact_division_job_has_no_remainders)
{
    worksheet_options.operation = '/';
    worksheet_options.allow_remainder = 'N';
    worksheet_options.pages = '9';
    worksheet_options.digits1 = '4';
    worksheet_options.digits2 = '2';
    seed_random(31337);
    generate_problems();
    const std::string key = printed_key();
    std::size_t answers = 0;
    // A slash stands only between the two quotients of an answer, so each one found marks one
    // problem.
    for (std::size_t slash = key.find('/'); slash != std::string::npos; slash = key.find('/', slash + 1)) {
        ++answers;
        EXPECT_EQ(key.substr(slash - 3, 3), ".00") << key.substr(slash - 7, 23);
        EXPECT_EQ(key.substr(slash + 5, 8), " R 0    ") << key.substr(slash - 7, 23);
    }
    EXPECT_EQ(answers, 9u * 15u);
}

} // namespace
