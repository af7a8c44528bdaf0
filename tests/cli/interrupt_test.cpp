// An output interrupted half way (Ctrl+C, a kill, a hang-up) leaves nothing
// hidden behind: the staged files go with the program, which says so and
// ends as the signal would have ended it.
#include "test_support/files.h"

#include <chrono>
#include <csignal>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

using namespace std::chrono_literals;
using test_support::directory_entries;
using test_support::read_file;
using test_support::temp_dir;

// Starts `argv` in `cwd` with standard error into `err`.
pid_t start(const std::vector<std::string>& argv, const std::string& cwd, const std::string& err)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Whether a hidden staged file has appeared in `dir`, waiting a while.
bool staged_file_appears(const std::string& dir)
{
    for (auto waited = 0ms; waited < 20s; waited += 5ms) {
        for (const std::string& name : directory_entries(dir))
            if (name.starts_with('.') && name.ends_with(".tmp"))
                return true;
        std::this_thread::sleep_for(5ms);
    }
    return false;
}

struct interrupted_output {
    const char* name;
    std::vector<std::string> argv; // "IN" stands for a long printer stream
    int signal;
    const char* program;
};

void PrintTo(const interrupted_output& c, std::ostream* out) { *out << c.name; }

class interrupted : public ::testing::TestWithParam<interrupted_output> {};

TEST_P(interrupted, leaves_no_hidden_file_and_says_so)
{
    const interrupted_output& c = GetParam();
    temp_dir dir;
    temp_dir scratch;
    const std::string stream = scratch / "long.prn";
    std::vector<std::string> argv;
    for (const std::string& a : c.argv)
        argv.push_back(a == "IN" ? stream : a);
    if (std::find(c.argv.begin(), c.argv.end(), "IN") != c.argv.end()) {
        const int made = std::system((std::string(TALLORA_BINARY) +
                                      " print --seed 1 --pages 9 --count 200 -o " + stream + " 2>/dev/null")
                                         .c_str());
        ASSERT_EQ(made, 0);
    }
    const std::string err = scratch / "err";
    const pid_t pid = start(argv, dir.path(), err);
    ASSERT_GT(pid, 0);
    const bool staged = staged_file_appears(dir.path());
    kill(pid, c.signal);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(staged) << "no output was under way";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << "status " << status;
    EXPECT_EQ(directory_entries(dir.path()), std::vector<std::string>{});
    EXPECT_EQ(read_file(err), std::string(c.program) + ": interrupted; unfinished output removed\n");
}

const interrupted_output interrupted_outputs[] = {
    {"print_pdf_sigint",
     {TALLORA_BINARY, "print", "--pages", "9", "--count", "999", "-o", "big.pdf"},
     SIGINT,
     "tallora"},
    {"print_raw_sigterm",
     {TALLORA_BINARY, "print", "--pages", "9", "--count", "999", "-o", "big.prn"},
     SIGTERM,
     "tallora"},
    {"print_numbered_pdfs_sighup",
     {TALLORA_BINARY, "print", "--pages", "9", "--count", "999", "--printer", "./"},
     SIGHUP,
     "tallora"},
    {"pdf_sigint", {TALLORA_PDF, "-o", "out.pdf", "IN"}, SIGINT, "tallora-pdf"},
    {"png_pages_sigterm", {TALLORA_PDF, "-o", "page.png", "IN"}, SIGTERM, "tallora-pdf"},
};

INSTANTIATE_TEST_SUITE_P(outputs, interrupted, ::testing::ValuesIn(interrupted_outputs),
                         [](const ::testing::TestParamInfo<interrupted_output>& p) { return p.param.name; });

} // namespace
