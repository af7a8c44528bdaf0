// Where an output path leads, what a file replaced keeps, which links are
// refused, and that no output is left half made, whatever ends the program.
// What each kind of target gets is tested through tallora-pdf -o
// (tests/render/cli_test).

#include "io/output_file.h"
#include "test_support/files.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using test_support::temp_dir;

struct link_case {
    const char* name;
    std::vector<std::pair<const char*, const char*>> links; // link, where it points
    const char* path;
    const char* target; // "" when following fails
    int error;
};

const link_case link_cases[] = {
    {"a_plain_name_is_itself", {}, "out.pdf", "out.pdf", 0},
    {"a_missing_directory_is_left_to_the_open", {}, "no/out.pdf", "no/out.pdf", 0},
    {"a_relative_link_is_taken_from_its_directory",
     {{"sub/out.pdf", "../real/out.pdf"}},
     "sub/out.pdf",
     "sub/../real/out.pdf",
     0},
    {"an_absolute_link", {{"out.pdf", "/nonexistent/x.pdf"}}, "out.pdf", "/nonexistent/x.pdf", 0},
    {"a_chain_is_followed_to_its_end", {{"a", "b"}, {"b", "real/c"}}, "a", "real/c", 0},
    {"a_loop_is_refused", {{"a", "b"}, {"b", "a"}}, "a", "", ELOOP},
};

TEST(follow_links, leads_where_the_kernel_would_open)
{
    for (const auto& c : link_cases) {
        const temp_dir dir;
        mkdir((dir / "sub").c_str(), 0755);
        mkdir((dir / "real").c_str(), 0755);
        for (const auto& [link, to] : c.links)
            ASSERT_EQ(symlink(to, (dir / link).c_str()), 0) << c.name;
        std::string target;
        EXPECT_EQ(io::follow_links(dir / c.path, target), c.error) << c.name;
        if (c.error == 0) {
            const std::string expected = c.target[0] == '/' ? c.target : dir / c.target;
            EXPECT_EQ(target, expected) << c.name;
        }
    }
}

mode_t mode_of(const std::string& path)
{
    struct stat st {};
    EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

// A private file stays private when it is replaced: the new one gets its
// permissions, not the umask's.
TEST(output_file, a_file_replaced_keeps_its_permissions)
{
    const temp_dir dir;
    const mode_t saved_umask = umask(022);
    test_support::write_file(dir / "private.pdf", "old");
    chmod((dir / "private.pdf").c_str(), 0600);
    for (const char* name : {"private.pdf", "new.pdf"}) {
        io::output_file out;
        ASSERT_EQ(out.open(dir / name), 0) << name;
        EXPECT_EQ(out.what(), io::output_file::kind::file);
        EXPECT_EQ(out.write("new"), 0);
        EXPECT_EQ(out.commit(), 0);
        EXPECT_EQ(test_support::read_file(dir / name), "new");
    }
    umask(saved_umask);
    EXPECT_EQ(mode_of(dir / "private.pdf"), 0600u);
    EXPECT_EQ(mode_of(dir / "new.pdf"), 0644u);
    EXPECT_EQ(test_support::directory_entries(dir.path()),
              (std::vector<std::string>{"new.pdf", "private.pdf"}));
}

// Many files can wait for their names with one descriptor open at a time.
TEST(output_file, a_finished_file_holds_no_descriptor)
{
    const temp_dir dir;
    std::vector<io::output_file> waiting(300);
    for (std::size_t i = 0; i < waiting.size(); ++i) {
        ASSERT_EQ(waiting[i].open(dir / ("page-" + std::to_string(i))), 0);
        ASSERT_EQ(waiting[i].write("x"), 0);
        ASSERT_EQ(waiting[i].finish_writing(), 0);
    }
    EXPECT_LT(test_support::directory_entries("/proc/self/fd").size(), 50u);
    for (auto& file : waiting)
        ASSERT_EQ(file.commit(), 0);
    EXPECT_EQ(test_support::read_file(dir / "page-299"), "x");
}

// The kernel's rule for links in shared sticky folders (fs.protected_symlinks),
// whether or not the system enforces it: a link there that neither we nor
// the folder's owner made is not followed, and the file it leads to is left
// as it was. Root in /tmp is the user it protects.
struct shared_link_case {
    const char* name;
    mode_t folder_mode;
    uid_t folder_owner; // 0: ours
    uid_t link_owner;
    int error;
};

constexpr uid_t other_user = 65534;
constexpr uid_t third_user = 65533;

const shared_link_case shared_link_cases[] = {
    {"another_users_link_in_our_shared_folder", 01777, 0, other_user, EACCES},
    {"a_third_users_link_in_anothers_shared_folder", 01777, other_user, third_user, EACCES},
    {"the_folder_owners_link", 01777, other_user, other_user, 0},
    {"our_own_link", 01777, other_user, 0, 0},
    {"a_folder_that_is_not_sticky", 0777, 0, other_user, 0},
    {"a_sticky_folder_only_we_may_write", 01755, 0, other_user, 0},
};

TEST(output_file, a_link_left_in_a_shared_folder_by_another_user_is_refused)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "making files of other users needs root";
    for (const auto& c : shared_link_cases) {
        const temp_dir dir;
        const std::string shared = dir / "shared";
        test_support::write_file(dir / "secret", "secret");
        ASSERT_EQ(mkdir(shared.c_str(), 0755), 0);
        ASSERT_EQ(chmod(shared.c_str(), c.folder_mode), 0);
        ASSERT_EQ(chown(shared.c_str(), c.folder_owner, c.folder_owner), 0);
        const std::string link = shared + "/out.pdf";
        ASSERT_EQ(symlink("../secret", link.c_str()), 0);
        ASSERT_EQ(lchown(link.c_str(), c.link_owner, c.link_owner), 0);

        EXPECT_EQ(io::check_links_in_shared_folders(link), c.error) << c.name;
        // Through a link of our own in a private folder too.
        ASSERT_EQ(symlink("shared/out.pdf", (dir / "via").c_str()), 0);
        EXPECT_EQ(io::check_links_in_shared_folders(dir / "via"), c.error) << c.name;
        io::output_file out;
        EXPECT_EQ(out.open(link), c.error) << c.name;
        if (c.error == 0) {
            EXPECT_EQ(out.write("new"), 0);
            EXPECT_EQ(out.commit(), 0);
        }
        EXPECT_EQ(test_support::read_file(dir / "secret"), c.error == 0 ? "new" : "secret") << c.name;
        EXPECT_EQ(test_support::directory_entries(shared), std::vector<std::string>{"out.pdf"}) << c.name;
        EXPECT_EQ(test_support::directory_entries(dir.path()),
                  (std::vector<std::string>{"secret", "shared", "via"}))
            << c.name;
    }
}

// Pages written together appear together: when one cannot take its name,
// those named before it are put back as they were, old content and all.
TEST(commit_together, a_file_that_cannot_be_named_undoes_the_others)
{
    const temp_dir dir;
    test_support::write_file(dir / "page-1", "old 1");
    test_support::write_file(dir / "page-2", "old 2");
    std::vector<io::output_file> pages(4);
    for (std::size_t i = 0; i < pages.size(); ++i) {
        ASSERT_EQ(pages[i].open(dir / ("page-" + std::to_string(i + 1))), 0);
        ASSERT_EQ(pages[i].write("new " + std::to_string(i + 1)), 0);
        ASSERT_EQ(pages[i].finish_writing(), 0);
    }
    // Page 4 is taken by a folder while the pages wait.
    ASSERT_EQ(mkdir((dir / "page-4").c_str(), 0755), 0);
    test_support::write_file(dir / "page-4/kept", "");
    std::size_t failed = 0;
    EXPECT_EQ(io::commit_together(pages, failed), EISDIR);
    EXPECT_EQ(failed, 3u);
    EXPECT_EQ(test_support::read_file(dir / "page-1"), "old 1");
    EXPECT_EQ(test_support::read_file(dir / "page-2"), "old 2");
    EXPECT_EQ(test_support::directory_entries(dir.path()),
              (std::vector<std::string>{"page-1", "page-2", "page-4"}));

    std::vector<io::output_file> again(3);
    for (std::size_t i = 0; i < again.size(); ++i) {
        ASSERT_EQ(again[i].open(dir / ("page-" + std::to_string(i + 1))), 0);
        ASSERT_EQ(again[i].write("new " + std::to_string(i + 1)), 0);
    }
    EXPECT_EQ(io::commit_together(again, failed), 0);
    for (int i = 1; i <= 3; ++i)
        EXPECT_EQ(test_support::read_file(dir / ("page-" + std::to_string(i))), "new " + std::to_string(i));
    EXPECT_EQ(test_support::directory_entries(dir.path()),
              (std::vector<std::string>{"page-1", "page-2", "page-3", "page-4"}));
}

// How the files wait for their names: with none at all where the system
// allows, or under hidden names where it cannot give them one later (no
// /proc, as in a bare chroot; a mount namespace of the child's own hides
// it).
enum class staging { anonymous, hidden };

const char* const staging_names[] = {"anonymous", "hidden"};

constexpr int skipped = 77;

// In a child: whatever ends it, nothing of its output is left. Answers the
// child's wait status, or -1 when this machine cannot hide /proc.
template <class Body>
int in_child(staging how, const std::string& err, Body body)
{
    const pid_t child = fork();
    if (child == 0) {
        const int fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        dup2(fd, STDERR_FILENO);
        if (how == staging::hidden &&
            (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
             mount("none", "/proc", "tmpfs", 0, nullptr) != 0))
            _exit(skipped);
        io::remove_staged_files_on_signals("io_tests");
        _exit(body());
    }
    int status = 0;
    EXPECT_EQ(waitpid(child, &status, 0), child);
    return WIFEXITED(status) && WEXITSTATUS(status) == skipped ? -1 : status;
}

// Whether `dir` holds `named` hidden staged files and nothing else.
bool hidden_files(const std::string& dir, std::size_t named)
{
    const std::vector<std::string> names = test_support::directory_entries(dir);
    return names.size() == named && std::all_of(names.begin(), names.end(), [](const std::string& name) {
               return name.starts_with('.') && name.ends_with(".tmp");
           });
}

TEST(remove_staged_files_on_signals, no_ending_signal_leaves_a_file)
{
    const int signals[] = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT,   SIGUSR1,     SIGUSR2, SIGPIPE,
                           SIGALRM, SIGXCPU, SIGPROF, SIGVTALRM, SIGIO,       SIGPWR,  SIGSYS,
                           SIGTRAP, SIGABRT, SIGSEGV, SIGBUS,    SIGRTMIN + 3};
    for (const staging how : {staging::anonymous, staging::hidden}) {
        for (const int sig : signals) {
            const std::string what = std::string(staging_names[static_cast<int>(how)]) + " " + strsignal(sig);
            const temp_dir dir;
            const temp_dir scratch;
            const int status = in_child(how, scratch / "err", [&] {
                // One file being written, one finished and waiting for its
                // name, as PNG pages wait.
                io::output_file writing;
                io::output_file waiting;
                if (waiting.open(dir / "page-1.png") != 0 || waiting.write("page") != 0 ||
                    waiting.finish_writing() != 0 || writing.open(dir / "out.pdf") != 0 ||
                    writing.write(std::string(200 * 1024, 'x')) != 0)
                    return 100;
                // The file being written has no name where it need not.
                if (!hidden_files(dir.path(), how == staging::anonymous ? 1 : 2))
                    return 101;
                kill(getpid(), sig);
                return 102;
            });
            if (status == -1)
                GTEST_SKIP() << "no private mount namespace to hide /proc in";
            // A fault goes on to whoever had it before: the default action,
            // or a sanitizer that reports it and exits with a status of its
            // own.
            const bool fault =
                sig == SIGSYS || sig == SIGTRAP || sig == SIGABRT || sig == SIGSEGV || sig == SIGBUS;
            EXPECT_TRUE(WIFSIGNALED(status) ? WTERMSIG(status) == sig : fault && WEXITSTATUS(status) < 100)
                << what << ": status " << status;
            EXPECT_EQ(test_support::directory_entries(dir.path()), std::vector<std::string>{}) << what;
            // The sanitizer's report may follow.
            const std::string said = "io_tests: interrupted; unfinished output removed\n";
            EXPECT_EQ(test_support::read_file(scratch / "err").substr(0, said.size()), said) << what;
        }
    }
}

// ulimit -f: the write fails with "File too large" rather than the program
// dying of SIGXFSZ, and the output goes.
TEST(remove_staged_files_on_signals, a_file_size_limit_is_a_write_error)
{
    for (const staging how : {staging::anonymous, staging::hidden}) {
        const temp_dir dir;
        const temp_dir scratch;
        const int status = in_child(how, scratch / "err", [&] {
            const rlimit limit{64 * 1024, 64 * 1024};
            setrlimit(RLIMIT_FSIZE, &limit);
            io::output_file out;
            if (out.open(dir / "out.pdf") != 0)
                return 1;
            out.write(std::string(200 * 1024, 'x'));
            return out.commit() == EFBIG ? 0 : 2;
        });
        if (status == -1)
            GTEST_SKIP() << "no private mount namespace to hide /proc in";
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << staging_names[static_cast<int>(how)] << ": status " << status;
        EXPECT_EQ(test_support::directory_entries(dir.path()), std::vector<std::string>{});
        EXPECT_EQ(test_support::read_file(scratch / "err"), "");
    }
}

} // namespace
