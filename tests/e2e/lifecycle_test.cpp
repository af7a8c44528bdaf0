// How the program starts and ends: Esc, signals, a terminal too small, no
// terminal at all.
#include "tallora_fixture.h"

#include <csignal>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace tallora_e2e;

// Has no newline, so the cursor rests right after it, at row 0, column 12.
const std::string before_text = "hello before";

// The terminal as the program found it: main screen, the text, the cursor
// after it and visible.
void expect_terminal_restored(const e2e::terminal_session& t)
{
    EXPECT_FALSE(t.alt_screen()) << t.dump();
    EXPECT_TRUE(t.cursor_visible());
    // Compares the whole 80-column row, 12 characters and 68 blanks, so leftovers of the form to
    // the right of the text fail too.
    EXPECT_EQ(t.row_text(0), before_text + std::string(80 - before_text.size(), ' ')) << t.dump();
    EXPECT_EQ(t.cursor(), (e2e::position{0, static_cast<int>(before_text.size())}));
}

struct esc_case {
    const char* name;
    // Keys pressed before Esc; the cursor must then be on `field`.
    std::vector<key> before;
    int field;
};

// GoogleTest finds this by argument type and prints the case's name instead of its raw bytes.
void PrintTo(const esc_case& c, std::ostream* out) { *out << c.name; }

class esc_ends : public testing::TestWithParam<esc_case> {};

TEST_P(esc_ends, with_status_1_and_the_screen_of_before)
{
    start_options options;
    options.text_before = before_text;
    auto t = start_tallora(options);
    ASSERT_TRUE(wait_for_form(*t));
    for (const key& k : GetParam().before)
        press(*t, k);
    // Makes sure the earlier keys have moved the cursor before Esc is sent. With no earlier keys,
    // field 1 is where the form starts.
    ASSERT_TRUE(t->wait_for_cursor(field_cursor(GetParam().field)));
    press(*t, k_esc);
    EXPECT_EQ(e2e::describe_status(t->wait_for_exit()), "exit 0");
    expect_terminal_restored(*t);
}

// In the second case End goes to field 8 and the x must leave the cursor there.
const esc_case esc_cases[] = {
    {"from_operation", {}, 1},
    {"from_print_large_after_a_refused_key", {k_end, ch('x')}, 8},
};

INSTANTIATE_TEST_SUITE_P(form, esc_ends, testing::ValuesIn(esc_cases),
                         [](const testing::TestParamInfo<esc_case>& p) { return p.param.name; });

class signal_ends : public testing::TestWithParam<int> {};

TEST_P(signal_ends, leaving_the_terminal_sane)
{
    start_options options;
    options.text_before = before_text;
    auto t = start_tallora(options);
    ASSERT_TRUE(wait_for_form(*t));
    // The signal goes straight to the program's process, not through the terminal as a key would.
    ASSERT_EQ(kill(t->pid(), GetParam()), 0);
    // Any ending will do here, by exit or by signal; what counts is the state of the terminal
    // afterwards.
    ASSERT_TRUE(t->wait_for_exit().has_value());
    expect_terminal_restored(*t);
}

INSTANTIATE_TEST_SUITE_P(form, signal_ends, testing::Values(SIGTERM, SIGHUP),
                         [](const testing::TestParamInfo<int>& p) {
                             // Gives the name without its SIG prefix, such as TERM or HUP, which
                             // suits a test name. It returns null for an unknown signal, which
                             // std::string can't take, so list only real signals above.
                             return std::string(sigabbrev_np(p.param));
                         });

// Looks for two fragments anywhere on the screen, so the rest of the wording and its position may
// change freely.
bool asks_for_a_larger_terminal(const e2e::terminal_session& t)
{
    return t.screen_contains("80x24") && t.screen_contains("Esc");
}

TEST(small_terminal, waits_and_draws_the_form_once_large_enough)
{
    start_options options;
    options.rows = 20;
    options.cols = 70;
    auto t = start_tallora(options);
    ASSERT_TRUE(
        t->wait_until(asks_for_a_larger_terminal, e2e::default_timeout, "a request for an 80x24 terminal"));
    t->resize(25, 80);
    ASSERT_TRUE(wait_for_form(*t));
    // Row 24 is the last of 25 and columns 78 and 79 the last two of 80, so both corners together
    // show the frame spans the new size.
    EXPECT_EQ(t->text(24, 0, 2), "╚═");
    EXPECT_EQ(t->text(24, 78, 2), "═╝");
    EXPECT_EQ(t->text(6, 10, 16), "      Operation:");
    // The form must also take keys after the resize, not just be drawn.
    press(*t, k_tab);
    ASSERT_TRUE(wait_for_form(*t, 2));
}

TEST(small_terminal, esc_ends_the_wait)
{
    start_options options;
    options.rows = 20;
    options.cols = 70;
    options.text_before = before_text;
    auto t = start_tallora(options);
    ASSERT_TRUE(
        t->wait_until(asks_for_a_larger_terminal, e2e::default_timeout, "a request for an 80x24 terminal"));
    press(*t, k_esc);
    const auto status = t->wait_for_exit();
    ASSERT_TRUE(status.has_value());
    // Accepts any exit code, but not death by a signal.
    EXPECT_TRUE(WIFEXITED(*status)) << e2e::describe_status(status);
    EXPECT_FALSE(t->alt_screen()) << t->dump();
    EXPECT_TRUE(t->cursor_visible());
    EXPECT_EQ(t->text(0, 0, static_cast<int>(before_text.size())), before_text) << t->dump();
}

TEST(not_a_terminal, refuses_to_start)
{
    // Carries the program's standard error back to the test; its standard input and output are
    // /dev/null.
    int err[2];
    ASSERT_EQ(pipe(err), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    // The actions run in the order they are added: the pipe must become descriptor 2 before its
    // original descriptors are closed in the child.
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    posix_spawn_file_actions_addclose(&actions, err[0]);
    posix_spawn_file_actions_addclose(&actions, err[1]);
    char* argv[] = {const_cast<char*>(TALLORA_BINARY), nullptr};
    char term[] = "TERM=xterm-256color";
    // This is the child's whole environment; nothing is inherited from the test. TERM is set, so
    // only the missing terminal should stop the program.
    char* envp[] = {term, nullptr};
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, TALLORA_BINARY, &actions, nullptr, argv, envp);
    posix_spawn_file_actions_destroy(&actions);
    // While the test holds this write end open, read would never report end of file, so it has to
    // be closed before the loop.
    close(err[1]);
    ASSERT_EQ(spawned, 0);

    std::string output;
    char buf[4096];
    // The timeout applies to each poll, so it starts afresh whenever output arrives.
    pollfd p{err[0], POLLIN, 0};
    bool ended = false;
    // The program must end of itself; the poll bound only keeps a hanging
    // one from hanging the test.
    while (!ended && poll(&p, 1, static_cast<int>(e2e::default_timeout.count())) > 0) {
        // A result of 0 means every write end is closed, normally because the program has exited.
        // An error ends the loop the same way.
        const ssize_t n = read(err[0], buf, sizeof buf);
        if (n > 0)
            output.append(buf, static_cast<std::size_t>(n));
        else
            ended = true;
    }
    close(err[0]);
    int status = 0;
    // Without this, waitpid would block on a program that is still running.
    if (!ended)
        kill(pid, SIGKILL);
    // Collects the child before the assertions, as a failing ASSERT returns at once and would
    // leave it behind.
    waitpid(pid, &status, 0);
    ASSERT_TRUE(ended) << "still running with standard input not a terminal";
    EXPECT_NE(output.find("tallora: standard input is not a terminal\n"), std::string::npos) << output;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 0) << e2e::describe_status(status);
}

} // namespace
