// An output interrupted half way (Ctrl+C, a kill, a hang-up) leaves nothing
// hidden behind: the staged files go with the program, which says so and
// ends as the signal would have ended it.
#include "test_support/files.h"

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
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
    // A signal that dumps core leaves no core file in the directory.
    rlimit core{};
    getrlimit(RLIMIT_CORE, &core);
    core.rlim_cur = 0;
    setrlimit(RLIMIT_CORE, &core);
    pid_t pid = -1;
    posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Whether output has got under way in `dir`, waiting a while: a hidden
// staged file there, or a file without a name that `pid` holds open in it
// (O_TMPFILE shows as "DIR/#INODE (deleted)").
bool output_under_way(pid_t pid, const std::string& dir)
{
    const std::string anonymous = std::filesystem::canonical(dir).string() + "/#";
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    for (auto waited = 0ms; waited < 20s; waited += 5ms) {
        for (const std::string& name : directory_entries(dir))
            if (name.starts_with('.') && name.ends_with(".tmp"))
                return true;
        std::error_code error;
        for (const auto& fd : std::filesystem::directory_iterator(fds, error)) {
            const std::string target = std::filesystem::read_symlink(fd.path(), error).string();
            if (target.starts_with(anonymous) && target.ends_with(" (deleted)"))
                return true;
        }
        std::this_thread::sleep_for(5ms);
    }
    return false;
}

// Runs the program with /proc hidden in a mount namespace of its own, as in
// a bare chroot: files cannot be made without a name there and wait under
// hidden ones. "" when this machine cannot.
const std::vector<std::string> without_proc = {"/usr/bin/unshare", "-m", "sh", "-c",
                                               "mount -t tmpfs none /proc && exec \"$0\" \"$@\""};

// Whether `program` runs with /proc hidden (a sanitizer's runtime needs it).
bool runs_without_proc(const std::string& program)
{
    return std::system(("unshare -m sh -c 'mount -t tmpfs none /proc && exec " + program +
                        " --version' >/dev/null 2>&1")
                           .c_str()) == 0;
}

// A printer stream of many sheets.
std::string long_stream(const std::string& path, int seed, int count)
{
    return std::string(TALLORA_BINARY) + " print --seed " + std::to_string(seed) + " --pages 9 --count " +
           std::to_string(count) + " -o " + path + " 2>/dev/null";
}

struct interrupted_output {
    const char* name;
    std::vector<std::string> argv; // "IN" stands for a long printer stream
    int signal;
    const char* program;
    bool hide_proc = false; // staged under hidden names
};

void PrintTo(const interrupted_output& c, std::ostream* out) { *out << c.name; }

class interrupted : public ::testing::TestWithParam<interrupted_output> {};

TEST_P(interrupted, leaves_no_hidden_file_and_says_so)
{
    const interrupted_output& c = GetParam();
    temp_dir dir;
    temp_dir scratch;
    const std::string stream = scratch / "long.prn";
    if (c.hide_proc && !runs_without_proc(c.argv[0]))
        GTEST_SKIP() << "no private mount namespace to hide /proc in, or the program needs /proc";
    std::vector<std::string> argv = c.hide_proc ? without_proc : std::vector<std::string>{};
    for (const std::string& a : c.argv)
        argv.push_back(a == "IN" ? stream : a);
    if (std::find(c.argv.begin(), c.argv.end(), "IN") != c.argv.end()) {
        ASSERT_EQ(std::system(long_stream(stream, 1, 200).c_str()), 0);
    }
    const std::string err = scratch / "err";
    const pid_t pid = start(argv, dir.path(), err);
    ASSERT_GT(pid, 0);
    const bool staged = output_under_way(pid, dir.path());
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
    {"pdf_sigquit", {TALLORA_PDF, "-o", "out.pdf", "IN"}, SIGQUIT, "tallora-pdf"},
    {"print_pdf_sigusr1",
     {TALLORA_BINARY, "print", "--pages", "9", "--count", "999", "-o", "big.pdf"},
     SIGUSR1,
     "tallora"},
    {"hidden_pdf_sigquit", {TALLORA_PDF, "-o", "out.pdf", "IN"}, SIGQUIT, "tallora-pdf", true},
    {"hidden_pdf_sigpipe", {TALLORA_PDF, "-o", "out.pdf", "IN"}, SIGPIPE, "tallora-pdf", true},
    {"hidden_print_pdf_sigalrm",
     {TALLORA_BINARY, "print", "--pages", "9", "--count", "999", "-o", "big.pdf"},
     SIGALRM,
     "tallora",
     true},
    {"hidden_print_numbered_pdfs_sigxcpu",
     {TALLORA_BINARY, "print", "--pages", "9", "--count", "999", "--printer", "./"},
     SIGXCPU,
     "tallora",
     true},
};

INSTANTIATE_TEST_SUITE_P(outputs, interrupted, ::testing::ValuesIn(interrupted_outputs),
                         [](const ::testing::TestParamInfo<interrupted_output>& p) { return p.param.name; });

// The PNG files in `dir` and what they hold, and whether anything else is
// there.
std::map<std::string, std::string> pages_in(const std::string& dir, bool& only_pages)
{
    std::map<std::string, std::string> pages;
    only_pages = true;
    for (const std::string& name : directory_entries(dir)) {
        if (name.starts_with("page-") && name.ends_with(".png"))
            pages[name] = read_file(dir + "/" + name);
        else
            only_pages = false;
    }
    return pages;
}

// PNG pages are replaced all together or not at all: a signal that comes
// once the first page has its new name puts every old page back whole.
TEST(interrupted, png_pages_are_all_new_or_all_old)
{
    const temp_dir scratch;
    const std::string old_stream = scratch / "old.prn";
    const std::string new_stream = scratch / "new.prn";
    ASSERT_EQ(std::system(long_stream(old_stream, 1, 3).c_str()), 0);
    ASSERT_EQ(std::system(long_stream(new_stream, 2, 3).c_str()), 0);
    const auto render = [](const std::string& stream, const std::string& dir) {
        return std::system(("cd " + dir + " && " + TALLORA_PDF + " -o page.png " + stream).c_str());
    };
    const temp_dir fresh;
    ASSERT_EQ(render(new_stream, fresh.path()), 0);
    bool only_pages = false;
    const auto new_pages = pages_in(fresh.path(), only_pages);

    bool undone = false;
    for (int attempt = 0; attempt < 5 && !undone; ++attempt) {
        const temp_dir dir;
        ASSERT_EQ(render(old_stream, dir.path()), 0);
        const auto old_pages = pages_in(dir.path(), only_pages);
        ASSERT_GT(old_pages.size(), 10u);
        ASSERT_EQ(old_pages.size(), new_pages.size());
        ASSERT_NE(old_pages, new_pages);

        const int watch = inotify_init1(IN_CLOEXEC);
        ASSERT_GE(watch, 0);
        ASSERT_GE(inotify_add_watch(watch, dir.path().c_str(), IN_MOVED_TO), 0);
        const std::string err = scratch / "err";
        const pid_t pid = start({TALLORA_PDF, "-o", "page.png", new_stream}, dir.path(), err);
        ASSERT_GT(pid, 0);
        // Waits for page 1 to take its new name, then interrupts at once.
        bool named = false;
        alignas(inotify_event) char events[4096];
        while (!named) {
            pollfd ready{watch, POLLIN, 0};
            if (poll(&ready, 1, 120'000) != 1)
                break;
            const ssize_t got = read(watch, events, sizeof events);
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(events + at);
                named = named || (event->len > 0 && std::string(event->name) == "page-1.png");
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        kill(pid, SIGTERM);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        close(watch);
        ASSERT_TRUE(named) << "page 1 never got its new name";

        const auto now = pages_in(dir.path(), only_pages);
        EXPECT_TRUE(only_pages) << "something hidden is left";
        EXPECT_TRUE(now == old_pages || now == new_pages) << "old and new pages mixed";
        undone = now == old_pages;
        if (undone) {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "status " << status;
            EXPECT_EQ(read_file(err), "tallora-pdf: interrupted; unfinished output removed\n");
        }
    }
    // Whether the signal ever came between two renames depends on timing.
    std::cout << (undone ? "an interrupted commit was undone\n"
                         : "every signal came after the last page was named\n");
}

} // namespace
