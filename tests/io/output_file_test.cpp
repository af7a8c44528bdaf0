// Where an output path leads, and what a file replaced keeps. What each kind
// of target gets is tested through tallora-pdf -o (tests/render/cli_test).

#include "io/output_file.h"
#include "test_support/files.h"

#include <cerrno>
#include <string>

#include <gtest/gtest.h>
#include <sys/stat.h>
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

} // namespace
