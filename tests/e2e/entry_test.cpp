// Typing on the form: what each field takes, where the cursor goes and which
// message a refused key leaves, through the real keyboard path.
#include "tallora_fixture.h"

#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace tallora_e2e;

const char* const operation_message = "Only +, -, *, and / are valid operations";
const char* const pages_message = "Only the digits from 1 - 9 are valid";
const char* const digits_message = "Only the digits from 1 - 4 are valid";
const char* const carry_message = "Enter Y for problems with carry or N for problems without carry";
const char* const borrow_message = "Enter Y for problems with borrowing or N for problems without borrowing";
const char* const remainder_message =
    "Enter Y for problems with remainders or N for problems without remainders";
const char* const large_message = "Enter Y if your printer is Epson compatible for large printouts";

struct entry_case {
    const char* name;
    std::vector<key> before; // brings the form to the state under test
    int field_before;
    key k;
    const char* values_after;
    int field_after;
    const char* message; // null: the prompt stays
};

const entry_case cases[] = {
    {"operation_refuses_x", {}, 1, ch('x'), "+122YYYY", 1, operation_message},
    {"operation_refuses_capital_x", {}, 1, ch('X'), "+122YYYY", 1, operation_message},
    {"operation_takes_star", {}, 1, ch('*'), "*122YYYY", 2, nullptr},
    {"operation_takes_slash", {}, 1, ch('/'), "/122YYYY", 2, nullptr},
    {"pages_refuses_zero", {k_down}, 2, ch('0'), "+122YYYY", 2, pages_message},
    {"pages_takes_nine", {k_down}, 2, ch('9'), "+922YYYY", 3, nullptr},
    {"pages_refuses_f1", {k_down}, 2, k_f1, "+122YYYY", 2, pages_message},
    {"digits1_refuses_five", {k_down, k_down}, 3, ch('5'), "+122YYYY", 3, digits_message},
    {"digits1_takes_four", {k_down, k_down}, 3, ch('4'), "+142YYYY", 4, nullptr},
    {"digits2_refuses_zero", {k_end, k_up, k_up, k_up, k_up}, 4, ch('0'), "+122YYYY", 4, digits_message},
    // After the bottom digits the cursor goes to the one Y/N field that
    // matters for the operation; multiplication has none.
    {"digits2_then_carry_for_addition", {k_down, k_down, k_down}, 4, ch('1'), "+121YYYY", 5, nullptr},
    {"digits2_then_borrow_for_subtraction", {ch('-'), k_down, k_down}, 4, ch('3'), "-123YYYY", 6, nullptr},
    {"digits2_then_remainder_for_division", {ch('/'), k_down, k_down}, 4, ch('4'), "/124YYYY", 7, nullptr},
    {"digits2_then_print_large_for_multiplication",
     {ch('*'), k_down, k_down},
     4,
     ch('1'),
     "*121YYYY",
     8,
     nullptr},
    {"carry_folds_n_and_goes_to_print_large", {k_end, k_up, k_up, k_up}, 5, ch('n'), "+122NYYY", 8, nullptr},
    {"carry_refuses_space", {k_end, k_up, k_up, k_up}, 5, ch(' '), "+122YYYY", 5, carry_message},
    {"borrow_takes_y_and_goes_to_print_large", {k_end, k_up, k_up}, 6, ch('y'), "+122YYYY", 8, nullptr},
    {"borrow_refuses_q", {k_end, k_up, k_up}, 6, ch('q'), "+122YYYY", 6, borrow_message},
    {"remainder_takes_capital_n", {k_end, k_up}, 7, ch('N'), "+122YYNY", 8, nullptr},
    // The longest message; it must show whole.
    {"remainder_refuses_backspace", {k_end, k_up}, 7, k_backspace, "+122YYYY", 7, remainder_message},
    {"print_large_takes_n_and_stays", {k_end}, 8, ch('n'), "+122YYYN", 8, nullptr},
    {"print_large_refuses_q", {k_end}, 8, ch('Q'), "+122YYYY", 8, large_message},
    // Carry is kept for multiplication too, though it has no effect there.
    {"carry_under_multiplication", {ch('*'), k_down, k_down, k_down}, 5, ch('n'), "*122NYYY", 8, nullptr},
};

void PrintTo(const entry_case& c, std::ostream* out) { *out << c.name; }

class entry : public testing::TestWithParam<entry_case> {};

TEST_P(entry, value_cursor_and_message)
{
    const entry_case& c = GetParam();
    auto t = start_tallora();
    ASSERT_TRUE(wait_for_form(*t));
    for (const key& k : c.before)
        press(*t, k);
    ASSERT_TRUE(t->wait_for_cursor(field_cursor(c.field_before)));

    press(*t, c.k);
    const std::string_view message = c.message ? std::string_view(c.message) : prompt;
    const std::string values_after = c.values_after;
    const bool settled = t->wait_until(
        [&](const e2e::terminal_session& s) {
            return values(s) == values_after && s.cursor() == field_cursor(c.field_after) &&
                   message_shown(s, message);
        },
        e2e::default_timeout, "the key's effect");
    ASSERT_TRUE(settled) << "values " << values(*t) << ", want " << values_after;
    for (int k = 1; k <= 8; ++k)
        EXPECT_EQ(t->pc_attribute(field_row(k), value_col), 0x03) << "value of field " << k;
    for (int col = 2; col <= 77; ++col)
        EXPECT_EQ(t->pc_attribute(message_row, col), 0x03) << "message row, column " << col;
}

INSTANTIATE_TEST_SUITE_P(form, entry, testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<entry_case>& p) { return p.param.name; });

TEST(entry_message, stays_until_the_next_key_then_the_prompt_returns)
{
    auto t = start_tallora();
    ASSERT_TRUE(wait_for_form(*t));
    press(*t, ch('x'));
    ASSERT_TRUE(
        t->wait_until([](const e2e::terminal_session& s) { return message_shown(s, operation_message); }));
    // The clock goes on while the program waits; the message must outlast
    // two of its redraws.
    for (int tick = 0; tick < 2; ++tick) {
        const std::string time = t->text(1, 70, 8);
        ASSERT_TRUE(t->wait_until([&](const e2e::terminal_session& s) { return s.text(1, 70, 8) != time; }));
    }
    EXPECT_TRUE(message_shown(*t, operation_message)) << t->dump();

    press(*t, k_down);
    ASSERT_TRUE(wait_for_form(*t, 2));
    EXPECT_EQ(values(*t), default_values);
}

// The command line's options are the form's first values, as the form
// would take them typed ("x" multiplies, y and n in either case); Esc is a
// normal end.
TEST(entry_presets, the_form_starts_with_the_options_given)
{
    const struct {
        std::vector<std::string> args;
        const char* values;
    } presets[] = {
        {{"--operation", "/", "--pages", "3"}, "/322YYYY"},
        {{"--operation=x", "--digits", "4,1", "--carry", "n", "--large=N"}, "*141NYYN"},
        {{"--remainder", "n", "--seed", "7", "--operation", "-"}, "-122YYNY"},
    };
    for (const auto& c : presets) {
        start_options options;
        options.args = c.args;
        auto t = start_tallora(options);
        ASSERT_TRUE(t->wait_until([&](const e2e::terminal_session& s) { return values(s) == c.values; },
                                  e2e::default_timeout, std::string("the values ") + c.values))
            << t->dump();
        EXPECT_TRUE(wait_for_form(*t));
        press(*t, k_esc);
        EXPECT_EQ(e2e::describe_status(t->wait_for_exit()), "exit 0");
    }
}

} // namespace
