// Alt+D: the shell on a cleared screen, and the form back afterwards.
#include "tallora_fixture.h"

#include <gtest/gtest.h>

namespace {

using namespace tallora_e2e;

const std::string return_line = "Type EXIT to return to Tallora";
const std::string failure_line = "Not enough memory to go to DOS.  Press any key...";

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

TEST(shell, failure_waits_for_a_key_then_brings_back_the_form)
{
    temp_dir dir;
    const std::string stub = dir.script("shell", "exit 3\n");
    start_options options;
    options.shell = stub;
    auto t = start_tallora(options);
    ASSERT_TRUE(wait_for_form(*t));

    press(*t, k_alt_d);
    // The return line, its newline, then the failure text after one more.
    ASSERT_TRUE(t->wait_for_text(2, 0, failure_line));
    EXPECT_EQ(t->text(0, 0, static_cast<int>(return_line.size())), return_line);

    // The key that ends the wait is taken there: "*" must not reach the
    // operation field.
    press(*t, ch('*'));
    ASSERT_TRUE(wait_for_form(*t, 1));
    press(*t, k_down);
    ASSERT_TRUE(wait_for_form(*t, 2));
    EXPECT_EQ(values(*t), default_values);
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

TEST(shell, no_shell_anywhere_shows_the_failure_and_brings_back_the_form)
{
    temp_dir dir;
    start_options options;
    options.shell = dir.path() + "/no-such-shell";
    options.env = {{"PATH", dir.path()}};
    auto t = start_tallora(options);
    ASSERT_TRUE(wait_for_form(*t));

    press(*t, k_alt_d);
    ASSERT_TRUE(t->wait_for_text(2, 0, failure_line));
    press(*t, ch('x'));
    ASSERT_TRUE(wait_for_form(*t, 1));
    EXPECT_EQ(values(*t), default_values);
}

} // namespace
