// The Alt+D shell stopped (Ctrl+Z, SIGTSTP, SIGSTOP, its own suspend): the
// program stops with it and gives the terminal back to the shell that
// started it, as a job does; fg brings the Alt+D shell back, and its exit
// the form. The program stopped while the shell runs, even by SIGSTOP,
// which it cannot catch, leaves the shell as it was.
#include "tallora_fixture.h"

#include <csignal>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace {

using namespace tallora_e2e;

// The number the screen shows after `label`, such as "inner-pid=123".
pid_t number_shown(e2e::terminal_session& t, const std::string& label)
{
    const std::regex shown(label + "([0-9]+)");
    pid_t found = 0;
    t.wait_until(
        [&](const e2e::terminal_session& s) {
            for (int row = 0; row < s.rows(); ++row) {
                std::smatch match;
                const std::string text = s.row_text(row);
                if (std::regex_search(text, match, shown)) {
                    found = static_cast<pid_t>(std::stol(match[1]));
                    return true;
                }
            }
            return false;
        },
        e2e::default_timeout, label);
    return found;
}

// The parent of process `pid`, from /proc: the program, for the Alt+D
// shell's parent, which leads the shell's session.
pid_t parent_of(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const std::size_t after_name = line.rfind(')');
    if (after_name == std::string::npos)
        return 0;
    std::istringstream fields(line.substr(after_name + 1));
    std::string state;
    pid_t parent = 0;
    fields >> state >> parent;
    return parent;
}

bool shows(e2e::terminal_session& t, const std::string& text)
{
    return t.wait_until([&](const e2e::terminal_session& s) { return s.screen_contains(text); },
                        e2e::default_timeout, text);
}

// An interactive bash with job control in the terminal, at its prompt
// "outer$ ", that has started the program with `shell` for Alt+D and shows
// its form.
std::unique_ptr<e2e::terminal_session> started_from_bash(const std::string& shell)
{
    e2e::session_options options;
    options.argv = {"/bin/bash", "--norc", "--noprofile", "-i"};
    options.env = {{"HISTFILE", "/dev/null"}};
    auto t = std::make_unique<e2e::terminal_session>(options);
    t->send("PS1='outer$ '\r");
    if (!shows(*t, "outer$ "))
        return nullptr;
    t->send("PS1='inner$ ' SHELL=" + shell + " " + TALLORA_BINARY + "\r");
    if (!wait_for_form(*t))
        return nullptr;
    return t;
}

bool stopped(e2e::terminal_session& t)
{
    return t.wait_until(
        [](const e2e::terminal_session& s) { return !s.alt_screen() && s.screen_contains("Stopped"); },
        e2e::default_timeout, "the outer shell to report the program stopped");
}

// Ctrl+Z on the form: the terminal as it was, and fg brings the form back.
TEST(form, ctrl_z_stops_until_fg)
{
    auto t = started_from_bash("/bin/sh");
    ASSERT_TRUE(t);
    press(*t, k_down);
    ASSERT_TRUE(wait_for_form(*t, 2));
    t->send("\x1a");
    ASSERT_TRUE(stopped(*t));
    t->send("echo outer-$((2+3))\r");
    ASSERT_TRUE(shows(*t, "outer-5"));
    t->send("fg\r");
    ASSERT_TRUE(wait_for_form(*t, 2));
    press(*t, k_down);
    ASSERT_TRUE(wait_for_form(*t, 3));
    press(*t, k_esc);
    ASSERT_TRUE(t->wait_until([](const e2e::terminal_session& s) { return !s.alt_screen(); },
                              e2e::default_timeout, "the program to end"));
    t->send("exit 0\r");
    EXPECT_EQ(e2e::describe_status(t->wait_for_exit()), "exit 0") << t->dump();
}

enum class stop_by { sigstop, sigtstp, ctrl_z, suspend, sigtstp_to_the_program };

struct stop_case {
    const char* name;
    const char* shell; // the Alt+D shell: a program, or "stand-in"
    stop_by how;
};

void PrintTo(const stop_case& c, std::ostream* out) { *out << c.name; }

class stopped_shell : public testing::TestWithParam<stop_case> {};

TEST_P(stopped_shell, stops_the_program_until_fg)
{
    const stop_case& c = GetParam();
    temp_dir dir;
    const bool stand_in = std::string(c.shell) == "stand-in";
    // Stands in for a shell without job control: a script reading lines.
    const std::string shell =
        stand_in
            ? dir.script("shell",
                         "echo inner-pid=$$\n"
                         "while read line; do [ \"$line\" = exit ] && exit 0; echo \"got:$line\"; done\n")
            : c.shell;

    const auto started = started_from_bash(shell);
    ASSERT_TRUE(started);
    e2e::terminal_session& t = *started;

    press(t, k_alt_d);
    ASSERT_TRUE(t.wait_for_text(0, 0, "Type exit to return to Tallora"));
    if (!stand_in)
        t.send("echo inner-pid=$$\r");
    const pid_t inner = number_shown(t, "inner-pid=");
    ASSERT_GT(inner, 0);

    switch (c.how) {
    case stop_by::sigstop: ASSERT_EQ(kill(inner, SIGSTOP), 0); break;
    case stop_by::sigtstp: ASSERT_EQ(kill(inner, SIGTSTP), 0); break;
    case stop_by::ctrl_z: t.send("\x1a"); break;
    case stop_by::suspend: t.send("suspend\r"); break;
    case stop_by::sigtstp_to_the_program: {
        t.send("echo leader-pid=$PPID\r");
        const pid_t program = parent_of(number_shown(t, "leader-pid="));
        ASSERT_GT(program, 0);
        ASSERT_EQ(kill(program, SIGTSTP), 0);
        break;
    }
    }
    ASSERT_TRUE(stopped(t));
    // The outer shell has the terminal: what is typed there reaches it.
    t.send("echo outer-$((2+3))\r");
    ASSERT_TRUE(shows(t, "outer-5"));

    t.send("fg\r");
    ASSERT_TRUE(t.wait_until([](const e2e::terminal_session& s) { return s.alt_screen(); },
                             e2e::default_timeout, "the program back on its screen"));
    if (stand_in) {
        t.send("hello\r");
        ASSERT_TRUE(shows(t, "got:hello"));
    } else {
        t.send("echo back-$((6*7))\r");
        ASSERT_TRUE(shows(t, "back-42"));
    }
    t.send("exit\r");
    ASSERT_TRUE(wait_for_form(t));
    press(t, k_down);
    ASSERT_TRUE(wait_for_form(t, 2));

    press(t, k_esc);
    ASSERT_TRUE(t.wait_until([](const e2e::terminal_session& s) { return !s.alt_screen(); },
                             e2e::default_timeout, "the program to end"));
    // No stopped job is left behind: the outer shell ends at the first exit.
    t.send("exit 0\r");
    EXPECT_EQ(e2e::describe_status(t.wait_for_exit()), "exit 0") << t.dump();
}

const stop_case stop_cases[] = {
    {"sigstop_to_sh", "/bin/sh", stop_by::sigstop},
    {"suspend_in_bash", "/bin/bash", stop_by::suspend},
    {"sigtstp_to_a_shell_without_job_control", "stand-in", stop_by::sigtstp},
    {"ctrl_z_in_a_shell_without_job_control", "stand-in", stop_by::ctrl_z},
    // Asked to stop itself while the shell runs, the program stops the shell.
    {"sigtstp_to_the_program", "/bin/sh", stop_by::sigtstp_to_the_program},
};

INSTANTIATE_TEST_SUITE_P(shell, stopped_shell, testing::ValuesIn(stop_cases),
                         [](const testing::TestParamInfo<stop_case>& p) { return p.param.name; });

class stopped_program : public testing::TestWithParam<const char*> {};

// SIGSTOP to the program while the Alt+D shell runs: the shell that started
// the program takes the terminal, and what is typed there is its own; fg
// brings back the same Alt+D shell, in its directory, with its variables.
TEST_P(stopped_program, by_sigstop_leaves_the_shell_as_it_was)
{
    temp_dir dir;
    const auto started = started_from_bash(GetParam());
    ASSERT_TRUE(started);
    e2e::terminal_session& t = *started;
    press(t, k_alt_d);
    ASSERT_TRUE(t.wait_for_text(0, 0, "Type exit to return to Tallora"));
    t.send("cd " + dir.path() + " && kept=forty-two && echo leader-pid=$PPID\r");
    const pid_t program = parent_of(number_shown(t, "leader-pid="));
    ASSERT_GT(program, 0);

    ASSERT_EQ(kill(program, SIGSTOP), 0);
    ASSERT_TRUE(shows(t, "Stopped"));
    t.send("echo outer-$((2+3))\r");
    ASSERT_TRUE(shows(t, "outer-5"));
    t.send("fg\r");
    // Continued, the program clears the console for the shell.
    ASSERT_TRUE(t.wait_until([](const e2e::terminal_session& s) { return !s.screen_contains("outer-5"); },
                             e2e::default_timeout, "the console cleared"));
    t.send("echo \"in $PWD with $kept\"\r");
    ASSERT_TRUE(shows(t, "in " + dir.path() + " with forty-two"));

    t.send("exit\r");
    ASSERT_TRUE(wait_for_form(t));
    press(t, k_esc);
    ASSERT_TRUE(t.wait_until([](const e2e::terminal_session& s) { return !s.alt_screen(); },
                             e2e::default_timeout, "the program to end"));
    t.send("exit 0\r");
    EXPECT_EQ(e2e::describe_status(t.wait_for_exit()), "exit 0") << t.dump();
}

INSTANTIATE_TEST_SUITE_P(shell, stopped_program, testing::Values("/bin/sh", "/bin/bash"),
                         [](const testing::TestParamInfo<const char*>& p) {
                             return std::string(p.param).substr(5); // "sh", "bash"
                         });

// With no job-control shell above the program, no one could say fg: the
// stopped shell goes on at once rather than leave a screen that takes no
// key.
TEST(shell, stopped_without_a_shell_above_goes_on_at_once)
{
    start_options options;
    options.env = {{"PS1", "inner$ "}};
    auto t = start_tallora(options);
    ASSERT_TRUE(wait_for_form(*t));
    press(*t, k_alt_d);
    ASSERT_TRUE(t->wait_for_text(1, 0, "inner$ "));
    t->send("echo inner-pid=$$\r");
    const pid_t inner = number_shown(*t, "inner-pid=");
    ASSERT_GT(inner, 0);
    ASSERT_EQ(kill(inner, SIGSTOP), 0);
    t->send("echo back-$((6*7))\r");
    ASSERT_TRUE(shows(*t, "back-42"));
    t->send("exit\r");
    ASSERT_TRUE(wait_for_form(*t));
}

// A stop for touching the terminal (SIGTTIN, SIGTTOU) means the shell
// lacked the terminal: it gets it and goes on, and the program goes on too.
TEST(shell, stopped_for_the_terminal_goes_on_at_once)
{
    temp_dir dir;
    const auto t = started_from_bash(dir.script("shell", "kill -TTIN $$\necho went-on\nread line\n"));
    ASSERT_TRUE(t);
    press(*t, k_alt_d);
    ASSERT_TRUE(shows(*t, "went-on"));
    EXPECT_TRUE(t->alt_screen());
    t->send("\r");
    ASSERT_TRUE(wait_for_form(*t));
}

} // namespace
