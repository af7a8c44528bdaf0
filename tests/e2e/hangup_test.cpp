// A terminal that goes away, and requests to end while the shell has the
// terminal: the program ends promptly either way, and takes the shell with it.
#include "tallora_fixture.h"
#include "terminal_checks.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fstream>
#include <regex>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <sys/wait.h>

namespace {

using namespace tallora_e2e;
using namespace std::chrono_literals;

// Whether the process `pid` ends within `bound`.
bool gone_within(pid_t pid, std::chrono::milliseconds bound)
{
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (kill(pid, 0) == 0 || errno != ESRCH) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

struct hangup_case {
    const char* name;
    bool hangup_ignored; // as under nohup
    bool in_shell;       // the Alt+D shell has the terminal
};

void PrintTo(const hangup_case& c, std::ostream* out) { *out << c.name; }

class hang_up : public testing::TestWithParam<hangup_case> {};

TEST_P(hang_up, ends_the_program_within_a_second)
{
    const hangup_case& c = GetParam();
    temp_dir dir;
    const std::string pid_file = dir.path() + "/shell.pid";
    start_options options;
    options.hangup_ignored = c.hangup_ignored;
    // Stands in for a shell running a long command that ignores what it
    // was told to ignore.
    options.shell = dir.script("shell", "echo $$ > " + pid_file + "\necho shell-running\nexec sleep 30\n");
    auto t = start_tallora(options);
    ASSERT_TRUE(wait_for_form(*t));
    if (c.in_shell) {
        press(*t, k_alt_d);
        ASSERT_TRUE(t->wait_for_text(1, 0, "shell-running"));
    }

    t->hang_up();
    const auto status = t->wait_for_exit(1s);
    ASSERT_TRUE(status.has_value()) << "still running a second after the terminal went away";
    // Ended by the hang-up signal, or, when that is ignored or the lost
    // input is noticed first, with a status that is not a normal end's.
    const bool by_hangup = WIFSIGNALED(*status) && WTERMSIG(*status) == SIGHUP;
    const bool lost = WIFEXITED(*status) && WEXITSTATUS(*status) != 0 && WEXITSTATUS(*status) != 1;
    EXPECT_TRUE(by_hangup || lost) << "ended " << e2e::describe_status(status);
    EXPECT_FALSE(c.hangup_ignored && by_hangup);
    if (c.in_shell) {
        pid_t shell = 0;
        std::ifstream(pid_file) >> shell;
        ASSERT_GT(shell, 0);
        EXPECT_TRUE(gone_within(shell, 1s)) << "the shell outlived the program";
    }
}

const hangup_case hangup_cases[] = {
    {"form", false, false},
    {"form_with_hangup_ignored", true, false},
    {"shell", false, true},
    {"shell_with_hangup_ignored", true, true},
};

INSTANTIATE_TEST_SUITE_P(terminal, hang_up, testing::ValuesIn(hangup_cases),
                         [](const testing::TestParamInfo<hangup_case>& p) { return p.param.name; });

class ending_during_shell : public testing::TestWithParam<int> {};

// A real shell takes the terminal for its own process group; the program,
// asked to end meanwhile, must neither stop for touching the terminal nor
// leave the shell behind.
TEST_P(ending_during_shell, ends_the_shell_then_the_program)
{
    start_options options;
    options.env = {{"PS1", "shell> "}};
    auto t = start_tallora(options);
    ASSERT_TRUE(wait_for_form(*t));
    press(*t, k_alt_d);
    ASSERT_TRUE(t->wait_for_text(1, 0, "shell> "));
    t->send("echo shell-pid=$$\r");
    const std::regex pid_line("shell-pid=([0-9]+)");
    pid_t shell = 0;
    ASSERT_TRUE(t->wait_until(
        [&](const e2e::terminal_session& s) {
            for (int row = 0; row < s.rows(); ++row) {
                std::smatch found;
                const std::string text = s.row_text(row);
                if (std::regex_search(text, found, pid_line)) {
                    shell = static_cast<pid_t>(std::stol(found[1]));
                    return true;
                }
            }
            return false;
        },
        e2e::default_timeout, "the shell's pid"));

    ASSERT_EQ(kill(t->pid(), GetParam()), 0);
    const auto status = t->wait_for_exit();
    ASSERT_TRUE(status.has_value()) << "the program did not end (stopped?)";
    EXPECT_EQ(e2e::describe_status(status), "signal " + std::to_string(GetParam()));
    EXPECT_TRUE(gone_within(shell, 1s)) << "the shell outlived the program";
    expect_modes_left_once_in_reverse_order(t->output());
    expect_nothing_after_leaving(t->output());
    expect_terminal_defaults(*t);
}

INSTANTIATE_TEST_SUITE_P(terminal, ending_during_shell, testing::Values(SIGTERM, SIGHUP),
                         [](const testing::TestParamInfo<int>& p) {
                             return std::string(sigabbrev_np(p.param));
                         });

// Whether process `pid` has ended within `bound`: gone, or dead and waiting
// to be reaped by whoever took it over from its parent.
bool ended_within(pid_t pid, std::chrono::milliseconds bound)
{
    const auto deadline = std::chrono::steady_clock::now() + bound;
    for (;;) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        if (!std::getline(stat, line))
            return true;
        const std::size_t after_name = line.rfind(')');
        if (after_name != std::string::npos && line.compare(after_name, 3, ") Z") == 0)
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(10ms);
    }
}

struct jobs_case {
    const char* name;
    int signal; // sent to the program; 0 hangs up the terminal instead
};

void PrintTo(const jobs_case& c, std::ostream* out) { *out << c.name; }

class jobs_of_the_shell : public testing::TestWithParam<jobs_case> {};

// Programs the Alt+D shell started, in the foreground and in the
// background, each in a process group of its own as a job-control shell
// makes them, and one left behind by a process that ended (a double fork),
// end with the program, even with hang-ups ignored (nohup).
TEST_P(jobs_of_the_shell, end_with_the_program_even_with_hangups_ignored)
{
    start_options options;
    options.hangup_ignored = true;
    options.env = {{"PS1", "shell> "}};
    auto t = start_tallora(options);
    ASSERT_TRUE(wait_for_form(*t));
    press(*t, k_alt_d);
    ASSERT_TRUE(t->wait_for_text(1, 0, "shell> "));
    t->send("sh -c 'sleep 1000 & echo detached=$!'; sleep 1000 & echo background=$!; "
            "sh -c 'echo foreground=$$; exec sleep 1000'\r");
    pid_t background = 0;
    pid_t foreground = 0;
    pid_t detached = 0;
    const std::regex shown("(background|foreground|detached)=([0-9]+)");
    ASSERT_TRUE(t->wait_until(
        [&](const e2e::terminal_session& s) {
            for (int row = 0; row < s.rows(); ++row) {
                const std::string text = s.row_text(row);
                std::smatch found;
                if (std::regex_search(text, found, shown))
                    (found[1] == "background"   ? background
                     : found[1] == "foreground" ? foreground
                                                : detached) = static_cast<pid_t>(std::stol(found[2]));
            }
            return background > 0 && foreground > 0 && detached > 0;
        },
        e2e::default_timeout, "the sleeps' pids"));

    if (GetParam().signal == 0)
        t->hang_up();
    else
        ASSERT_EQ(kill(t->pid(), GetParam().signal), 0);
    ASSERT_TRUE(t->wait_for_exit(1s).has_value()) << "the program did not end";
    EXPECT_TRUE(ended_within(foreground, 1s)) << "the foreground job outlived the program";
    EXPECT_TRUE(ended_within(background, 1s)) << "the background job outlived the program";
    EXPECT_TRUE(ended_within(detached, 1s)) << "the process left behind outlived the program";
}

const jobs_case jobs_cases[] = {
    {"terminal_closed", 0},
    {"sigterm", SIGTERM},
};

INSTANTIATE_TEST_SUITE_P(terminal, jobs_of_the_shell, testing::ValuesIn(jobs_cases),
                         [](const testing::TestParamInfo<jobs_case>& p) { return p.param.name; });

} // namespace
