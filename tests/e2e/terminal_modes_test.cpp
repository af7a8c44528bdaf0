// The terminal as the user had it: every mode the program enters is left
// once, in reverse order, nothing follows the leaving, and text written
// afterwards has the terminal's own colours; and the opening effect shows.
#include "tallora_fixture.h"
#include "terminal_checks.h"

#include <algorithm>
#include <csignal>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace tallora_e2e;

enum class step { esc, f10, shell };

struct leave_case {
    const char* name;
    std::vector<step> steps;
    int signal = 0;             // sent once the steps are done
    const char* term = nullptr; // another terminal type
};

void PrintTo(const leave_case& c, std::ostream* out) { *out << c.name; }

class leaving : public testing::TestWithParam<leave_case> {};

TEST_P(leaving, restores_every_mode_once_and_the_terminal_defaults)
{
    const leave_case& c = GetParam();
    temp_dir dir;
    start_options options;
    options.shell = dir.script("shell", "read line\nexit 0\n");
    options.env = {{"TALLORA_PRINTER", "/dev/null"}};
    if (c.term != nullptr)
        options.term = c.term;
    auto t = start_tallora(options);
    if (c.term == nullptr) {
        ASSERT_TRUE(wait_for_form(*t));
        // From field 2, so that the return to the form after F10 shows.
        press(*t, k_down);
        ASSERT_TRUE(wait_for_form(*t, 2));
    }
    for (step s : c.steps) {
        switch (s) {
        case step::esc: press(*t, k_esc); break;
        case step::f10:
            press(*t, k_f10);
            ASSERT_TRUE(t->wait_until([](const e2e::terminal_session& screen) {
                return screen.cursor() == field_cursor(1) &&
                       screen.row_text(message_row).find("Printed to /dev/null, sheet ") != std::string::npos;
            }));
            press(*t, k_down);
            ASSERT_TRUE(wait_for_form(*t, 2));
            break;
        case step::shell:
            press(*t, k_alt_d);
            ASSERT_TRUE(t->wait_for_text(0, 0, "Type exit to return to Tallora"));
            t->send("\r");
            ASSERT_TRUE(wait_for_form(*t, 2));
            break;
        }
    }
    if (c.signal != 0) {
        ASSERT_EQ(kill(t->pid(), c.signal), 0);
    }
    ASSERT_TRUE(t->wait_for_exit().has_value());

    expect_modes_left_once_in_reverse_order(t->output());
    expect_nothing_after_leaving(t->output());
    expect_terminal_defaults(*t);
}

const leave_case leave_cases[] = {
    {"esc", {step::esc}},
    {"f10_then_esc", {step::f10, step::esc}},
    {"shell_then_esc", {step::shell, step::esc}},
    {"shell_f10_then_esc", {step::shell, step::f10, step::esc}},
    {"sigterm", {}, SIGTERM},
    {"sighup", {}, SIGHUP},
    {"shell_then_sigterm", {step::shell}, SIGTERM},
    {"refused_at_start", {}, 0, "dumb"},
};

INSTANTIATE_TEST_SUITE_P(terminal, leaving, testing::ValuesIn(leave_cases),
                         [](const testing::TestParamInfo<leave_case>& p) { return p.param.name; });

// xterm sends Alt with a key as an 8-bit character unless asked for ESC and
// the key; the program asks at the start, before anything else, and gives
// the user's setting back at the end.
TEST(terminal, alt_sends_escape_while_the_program_runs)
{
    auto t = start_tallora();
    ASSERT_TRUE(wait_for_form(*t));
    press(*t, k_esc);
    ASSERT_TRUE(t->wait_for_exit().has_value());
    const std::string& output = t->output();
    const std::string save = "\x1b[?1036s";
    const std::string set = "\x1b[?1036h";
    const std::string restore = "\x1b[?1036r";
    EXPECT_EQ(output.find(save), 0u) << escaped(output.substr(0, 40));
    EXPECT_EQ(count(output, set), 1u);
    EXPECT_EQ(output.find(set), save.size());
    EXPECT_EQ(count(output, restore), 1u);
    EXPECT_TRUE(output.ends_with(restore))
        << escaped(output.substr(output.size() - std::min<std::size_t>(output.size(), 60)));
}

struct cursor_case {
    const char* name;
    const char* term;
    const char* users_mode; // written before the program starts
    bool blinking;          // what that leaves
    const char* never_sent; // what would change it
};

void PrintTo(const cursor_case& c, std::ostream* out) { *out << c.name; }

class users_cursor : public testing::TestWithParam<cursor_case> {};

// The program hides and shows the cursor, and nothing else of it: whether
// it blinks stays the user's, on the form, in the shell and afterwards.
TEST_P(users_cursor, blinks_as_the_user_had_it)
{
    const cursor_case& c = GetParam();
    temp_dir dir;
    start_options options;
    options.term = c.term;
    options.text_before = c.users_mode;
    options.shell = dir.script("shell", "read line\nexit 0\n");
    auto t = start_tallora(options);
    ASSERT_TRUE(wait_for_form(*t));
    ASSERT_TRUE(t->cursor_visible());
    EXPECT_EQ(t->cursor_blink(), c.blinking) << "on the form";
    press(*t, k_alt_d);
    ASSERT_TRUE(t->wait_for_text(0, 0, "Type exit to return to Tallora"));
    EXPECT_EQ(t->cursor_blink(), c.blinking) << "in the shell";
    t->send("\r");
    ASSERT_TRUE(wait_for_form(*t));
    press(*t, k_esc);
    ASSERT_TRUE(t->wait_for_exit().has_value());
    EXPECT_TRUE(t->cursor_visible());
    EXPECT_EQ(t->cursor_blink(), c.blinking) << "afterwards";
    EXPECT_EQ(count(t->output(), c.never_sent), 0u) << escaped(c.never_sent);
}

const cursor_case cursor_cases[] = {
    {"blinking_in_xterm", "xterm-256color", "\x1b[?12h", true, "\x1b[?12l"},
    {"steady_in_xterm", "xterm-256color", "\x1b[?12l", false, "\x1b[?12h"},
    // screen's cnorm sets its mode 34 besides showing the cursor.
    {"in_screen", "screen-256color", "\x1b[?12h", true, "\x1b[34h"},
};

INSTANTIATE_TEST_SUITE_P(terminal, users_cursor, testing::ValuesIn(cursor_cases),
                         [](const testing::TestParamInfo<cursor_case>& p) { return p.param.name; });

// The form opens with boxes growing from the centre, framed in the form's
// frame colours, over a screen of other colours, before the form is whole.
TEST(opening, boxes_grow_in_the_frame_colours_over_the_screen_behind)
{
    auto t = start_tallora();
    bool box_seen = false;
    t->watch_cells([&](const e2e::terminal_session& s, e2e::position p) {
        if (box_seen || p.col == 0 || s.cell_at(p.row, p.col).text != "╔" ||
            s.pc_attribute(p.row, p.col) != frame_colours)
            return;
        const auto behind = s.pc_attribute(p.row, p.col - 1);
        if (behind == frame_colours || behind == interior_colours || s.cell_at(0, 0).text == "╔")
            return;
        box_seen = true;
    });
    ASSERT_TRUE(wait_for_form(*t));
    t->watch_cells({});
    EXPECT_TRUE(box_seen) << "no box of the opening effect on a differing background before the form";
}

} // namespace
