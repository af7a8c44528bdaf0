// Alt+D: the shell on a cleared screen, and the form back afterwards.
#include "tallora_fixture.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

using namespace tallora_e2e;

const std::string return_line = "Type exit to return to Tallora";

// The form's cells except the clock, which is redrawn after the shell.
std::string form_without_clock(const e2e::terminal_session& t)
{
    std::string out;
    for (int row = 0; row < 25; ++row) {
        for (int col = 0; col < 80; ++col) {
            const bool clock = row == 1 && ((col >= 2 && col <= 9) || (col >= 70 && col <= 77));
            if (clock)
                continue;
            const auto a = t.pc_attribute(row, col);
            out += t.cell_at(row, col).text + static_cast<char>(a ? *a : 0xFF);
        }
        out += '\n';
    }
    return out;
}

TEST(shell, exit_brings_back_the_form_unchanged)
{
    temp_dir dir;
    // Stands in for the user's shell: waits for the user's line, then ends.
    const std::string stub = dir.script("shell", "read line\nexit 0\n");
    start_options options;
    options.shell = stub;
    auto t = start_tallora(options);
    ASSERT_TRUE(wait_for_form(*t));
    press(*t, ch('-'));
    press(*t, k_down);
    ASSERT_TRUE(wait_for_form(*t, 3));
    const std::string before = form_without_clock(*t);

    press(*t, k_alt_d);
    ASSERT_TRUE(t->wait_for_text(0, 0, return_line));
    EXPECT_EQ(t->row_text(0), return_line + std::string(80 - return_line.size(), ' '));
    for (int row = 1; row < 25; ++row)
        EXPECT_EQ(t->row_text(row), std::string(80, ' ')) << "row " << row;
    EXPECT_EQ(t->cursor(), (e2e::position{1, 0}));
    EXPECT_TRUE(t->cursor_visible());
    int wrong = 0;
    for (int row = 0; row < 25; ++row) {
        for (int col = 0; col < 80; ++col)
            wrong += t->pc_attribute(row, col) != 0x03;
    }
    EXPECT_EQ(wrong, 0) << "cells not cyan on black while the shell runs\n" << t->dump();

    t->send("exit\r");
    ASSERT_TRUE(wait_for_form(*t, 3));
    EXPECT_EQ(form_without_clock(*t), before) << t->dump();
    EXPECT_EQ(values(*t), "-122YYYY");
    EXPECT_TRUE(t->cursor_visible());
}

// A SHELL that cannot be run gives way to sh found along PATH; with no sh
// there either, the failure text is shown and the form comes back.
TEST(shell, missing_shell_falls_back_to_sh_along_the_path)
{
    temp_dir dir;
    start_options options;
    options.shell = dir.path() + "/no-such-shell";
    auto t = start_tallora(options);
    ASSERT_TRUE(wait_for_form(*t));

    press(*t, k_alt_d);
    ASSERT_TRUE(t->wait_for_text(0, 0, return_line));
    t->send("echo sum=$((6*7))\r");
    ASSERT_TRUE(t->wait_until(
        [](const e2e::terminal_session& s) {
            for (int row = 1; row < 25; ++row)
                if (s.row_text(row).find("sum=42") != std::string::npos)
                    return true;
            return false;
        },
        e2e::default_timeout, "sh to answer"));
    t->send("exit\r");
    ASSERT_TRUE(wait_for_form(*t, 1));
}

struct ended_case {
    const char* name;
    const char* body; // of the stand-in shell, which waits for one line first
};

void PrintTo(const ended_case& c, std::ostream* out) { *out << c.name; }

class shell_ended : public testing::TestWithParam<ended_case> {};

// A shell that ran goes straight back to the form however it ended: its
// status is the user's business, not a failure to start.
TEST_P(shell_ended, goes_straight_back_to_the_form)
{
    temp_dir dir;
    start_options options;
    options.shell = dir.script("shell", std::string("read line\n") + GetParam().body);
    auto t = start_tallora(options);
    ASSERT_TRUE(wait_for_form(*t));
    press(*t, k_down);
    ASSERT_TRUE(wait_for_form(*t, 2));

    press(*t, k_alt_d);
    ASSERT_TRUE(t->wait_for_text(0, 0, return_line));
    t->send("\r");
    ASSERT_TRUE(wait_for_form(*t, 2));
    EXPECT_EQ(t->output().find("Press any key"), std::string::npos) << t->dump();
    EXPECT_EQ(values(*t), default_values);
}

const ended_case ended_cases[] = {
    {"exit_0", "exit 0\n"},
    {"exit_1", "exit 1\n"},
    {"after_a_failed_command", "ls /nonexistent 2>/dev/null\nexit\n"},
    {"killed_by_a_signal", "kill -9 $$\n"},
};

INSTANTIATE_TEST_SUITE_P(shell, shell_ended, testing::ValuesIn(ended_cases),
                         [](const testing::TestParamInfo<ended_case>& p) { return p.param.name; });

struct unstartable_case {
    const char* name;
    const char* shell; // $SHELL, in the test's directory unless empty
    bool shell_exists; // as a file without permission to run it
    const char* named; // the shell the message names, in the directory unless "sh"
    const char* reason;
};

void PrintTo(const unstartable_case& c, std::ostream* out) { *out << c.name; }

class shell_unstartable : public testing::TestWithParam<unstartable_case> {};

// With no shell to run (and no sh along PATH to fall back on) the screen
// says which shell and why, waits for one key, and the form comes back.
TEST_P(shell_unstartable, says_why_and_waits_for_a_key)
{
    const unstartable_case& c = GetParam();
    temp_dir dir;
    start_options options;
    options.shell = *c.shell == '\0' ? std::string() : dir.path() + "/" + c.shell;
    if (c.shell_exists) {
        dir.script(c.shell, "exit 0\n");
        chmod(options.shell.c_str(), 0644);
    }
    options.env = {{"PATH", dir.path()}};
    auto t = start_tallora(options);
    ASSERT_TRUE(wait_for_form(*t));

    press(*t, k_alt_d);
    const std::string named = std::string(c.named) == "sh" ? "sh" : dir.path() + "/" + c.named;
    const std::string failure = "Cannot start " + named + ": " + c.reason + ".  Press any key...";
    // The return line, its newline, then the failure text after one more;
    // a long path takes it onto the next row.
    ASSERT_TRUE(t->wait_until(
        [&](const e2e::terminal_session& s) { return (s.row_text(2) + s.row_text(3)).starts_with(failure); },
        e2e::default_timeout, failure));
    EXPECT_EQ(t->text(0, 0, static_cast<int>(return_line.size())), return_line);

    // The key that ends the wait is taken there: "*" must not reach the
    // operation field.
    press(*t, ch('*'));
    ASSERT_TRUE(wait_for_form(*t, 1));
    press(*t, k_down);
    ASSERT_TRUE(wait_for_form(*t, 2));
    EXPECT_EQ(values(*t), default_values);
}

const unstartable_case unstartable_cases[] = {
    {"missing", "no-such-shell", false, "no-such-shell", "No such file or directory"},
    {"not_executable", "shell", true, "shell", "Permission denied"},
    {"shell_unset", "", false, "sh", "No such file or directory"},
};

INSTANTIATE_TEST_SUITE_P(shell, shell_unstartable, testing::ValuesIn(unstartable_cases),
                         [](const testing::TestParamInfo<unstartable_case>& p) { return p.param.name; });

struct resize_case {
    const char* name;
    int rows;
    int cols;
};

void PrintTo(const resize_case& c, std::ostream* out) { *out << c.name; }

class shell_resized : public testing::TestWithParam<resize_case> {};

// The terminal resized while the shell has it: back from the shell, the
// screen is drawn for its new size, whatever the shell left on it. A real
// shell takes the terminal for its own process group, so the program does
// not even hear of the resize when it happens.
TEST_P(shell_resized, form_is_drawn_for_the_new_size)
{
    const resize_case& c = GetParam();
    start_options options;
    options.env = {{"PS1", "shell> "}};
    auto t = start_tallora(options);
    ASSERT_TRUE(wait_for_form(*t));
    press(*t, k_alt_d);
    ASSERT_TRUE(t->wait_for_text(1, 0, "shell> "));
    t->resize(c.rows, c.cols);
    t->send("printf '\\033[" + std::to_string(c.rows) + ";" + std::to_string(c.cols - 5) + "Hstale'; exit\r");

    if (c.rows >= 25 && c.cols >= 80) {
        // The form centred on the larger terminal. The frame is there at the
        // new size before the redraw ends: the cursor goes back onto the
        // first field last, so the wait is for both.
        const int top = (c.rows - 25) / 2;
        const int left = (c.cols - 80) / 2;
        const e2e::position first_field{top + field_row(1), left + value_col};
        ASSERT_TRUE(t->wait_until(
            [&](const e2e::terminal_session& s) {
                return s.text(top + 24, left + 78, 2) == "═╝" && s.cursor() == first_field;
            },
            e2e::default_timeout, "the form's corner, and the cursor on its first field"))
            << t->dump();
        EXPECT_FALSE(t->screen_contains("stale")) << t->dump();
        EXPECT_EQ(t->text(top, left, 2), "╔═");
        // Beyond the form, the screen behind it.
        EXPECT_EQ(t->pc_attribute(c.rows - 1, c.cols - 1), 0x07) << t->dump();
        EXPECT_EQ(t->pc_attribute(0, 0), 0x07) << t->dump();
    } else {
        const std::string notice =
            "this terminal is " + std::to_string(c.cols) + "x" + std::to_string(c.rows);
        ASSERT_TRUE(t->wait_until([&](const e2e::terminal_session& s) { return s.screen_contains(notice); },
                                  e2e::default_timeout, notice));
        EXPECT_FALSE(t->screen_contains("stale")) << t->dump();
        t->resize(25, 80);
        ASSERT_TRUE(wait_for_form(*t, 1));
    }
}

const resize_case resize_cases[] = {
    {"larger", 30, 100},
    {"too_small", 20, 70},
};

INSTANTIATE_TEST_SUITE_P(shell, shell_resized, testing::ValuesIn(resize_cases),
                         [](const testing::TestParamInfo<resize_case>& p) { return p.param.name; });

} // namespace
