// The harness against /bin/sh: if these fail, the program's tests can't be
// trusted either.
#include "terminal_session.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

namespace {

using e2e::session_options;
using e2e::terminal_session;

// Runs the script with sh -c and leaves the other options at their defaults, so the 25 by 80 size
// expected below comes from session_options.
session_options shell(const std::string& script)
{
    session_options o;
    o.argv = {"/bin/sh", "-c", script};
    return o;
}

TEST(harness, reads_text_and_colours_as_pc_attributes)
{
    // Grey on blue, black on cyan, and bright red on black set through the
    // 256-colour form.
    terminal_session t(shell(
        "printf '\\033[44;37mAB\\033[46;30mC\\033[0m\\033[40;38;5;9mD\\033[0m\\342\\225\\224'; read x"));
    ASSERT_TRUE(t.wait_for_text(0, 0, "ABCD╔")) << t.dump();
    // A PC attribute is background times 16 plus foreground, and PC numbering swaps ANSI's red and
    // blue bits. ANSI 44;37 is background 4, which becomes 1, with foreground 7: 0x17. Cyan 6
    // becomes 3, giving 0x30, and bright red 9 becomes 12, giving 0x0C.
    EXPECT_EQ(t.pc_attribute(0, 0), 0x17);
    EXPECT_EQ(t.pc_attribute(0, 1), 0x17);
    EXPECT_EQ(t.pc_attribute(0, 2), 0x30);
    EXPECT_EQ(t.pc_attribute(0, 3), 0x0C);
    EXPECT_EQ(t.pc_attribute(0, 4), std::nullopt) << "default colours are no palette colours";
    EXPECT_EQ(t.cell_at(0, 4).text, "╔");
}

TEST(harness, tracks_cursor_visibility_and_alternate_screen)
{
    // Each read holds the script until the test sends Enter, so a screen state stays put while it
    // is checked.
    terminal_session t(shell("printf 'main'; read x; printf '\\033[?1049h\\033[?25l\\033[3;5Halt'; read x;"
                             " printf '\\033[?1049l\\033[?25h'; read x"));
    ASSERT_TRUE(t.wait_for_text(0, 0, "main"));
    EXPECT_FALSE(t.alt_screen());
    t.send("\r");
    ASSERT_TRUE(t.wait_for_text(2, 4, "alt")) << t.dump();
    EXPECT_TRUE(t.alt_screen());
    EXPECT_FALSE(t.cursor_visible());
    // The escape sequence counts from 1, so 3;5 is row 2, column 4 here; three letters then take
    // the cursor to column 7.
    EXPECT_EQ(t.cursor(), (e2e::position{2, 7}));
    t.send("\r");
    ASSERT_TRUE(t.wait_until([](const terminal_session& s) { return !s.alt_screen(); }));
    EXPECT_TRUE(t.cursor_visible());
    EXPECT_EQ(t.text(0, 0, 4), "main");
}

TEST(harness, answers_terminal_queries)
{
    // A cursor position report comes back through the pty as the terminal's
    // answer: ESC [ 5 ; 9 R.
    terminal_session t(shell("stty -icanon -echo min 6 time 0; printf '\\033[5;9H\\033[6n';"
                             " r=$(head -c 6 | od -An -tx1); printf '\\033[1;1H[%s]' \"$r\"; read x"));
    // od puts a space before each byte, hence the one after the bracket; 35 and 39 are the digits
    // 5 and 9.
    ASSERT_TRUE(t.wait_for_text(0, 0, "[ 1b 5b 35 3b 39 52]")) << t.dump();
}

TEST(harness, resize_reaches_the_program)
{
    terminal_session t(shell("stty size; read x; stty size; read x"));
    ASSERT_TRUE(t.wait_for_text(0, 0, "25 80"));
    // Resized while the script waits in read, so the second stty runs after the change.
    t.resize(30, 100);
    t.send("\r");
    // The first size ends on row 0 and the echoed Enter skips row 1.
    ASSERT_TRUE(t.wait_for_text(2, 0, "30 100")) << t.dump();
    EXPECT_EQ(t.rows(), 30);
    EXPECT_EQ(t.cols(), 100);
}

TEST(harness, reports_exit_status_and_last_output)
{
    terminal_session t(shell("printf 'bye'; exit 3"));
    const auto status = t.wait_for_exit();
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), 3);
    EXPECT_EQ(t.text(0, 0, 3), "bye");
}

TEST(harness, survives_a_program_that_cannot_start)
{
    session_options o;
    o.argv = {"/nonexistent/program"};
    terminal_session t(o);
    EXPECT_EQ(e2e::describe_status(t.wait_for_exit()), "exit 127");
    EXPECT_FALSE(t.wait_for_text(0, 0, "never", std::chrono::milliseconds(200)));
    // Nothing to assert: the call only has to return with the program gone.
    t.send("keys to nobody");
}

} // namespace
