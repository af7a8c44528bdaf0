// -o FILE through the real program: the file appears whole or not at all, a
// replaced file keeps its permissions, links are followed, devices and FIFOs
// are written into rather than replaced, a file the user may not write is
// refused, and the raw bytes go to standard output only when it is no
// terminal.
#include "run_program.h"
#include "test_support/files.h"

#include <cerrno>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using cli_test::run_request;
using cli_test::run_result;
using cli_test::run_tallora;
using cli_test::words;
using test_support::directory_entries;
using test_support::read_file;
using test_support::temp_dir;
using test_support::write_file;

constexpr const char* job_args = "print --seed 7 --pages 3 --count 2";

// The jobs as -o - gives them, and the lines that say where they went.
struct jobs {
    std::string bytes;
    std::string lines;
};

jobs raw_jobs_and_lines(const std::string& cwd)
{
    const run_result run = run_tallora({words(std::string(job_args) + " -o -"), cwd});
    EXPECT_EQ(run.status, 0) << run.err;
    return {run.out, run.err};
}

// The same lines for a job written to `where`, a name that is not a PDF's:
// standard output's say "printer bytes", a name's also how to get a PDF.
std::string lines_for(std::string lines, const std::string& where)
{
    const std::string stdout_name = "standard output (printer bytes)";
    const std::string named = where + " (printer bytes: name it .pdf for a PDF)";
    for (std::size_t at = 0; (at = lines.find(stdout_name, at)) != std::string::npos; at += named.size())
        lines.replace(at, stdout_name.size(), named);
    return lines;
}

struct stat_result {
    bool exists = false;
    struct stat st {};
};

stat_result lstat_of(const std::string& path)
{
    stat_result r;
    r.exists = ::lstat(path.c_str(), &r.st) == 0;
    return r;
}

struct target_case {
    const char* name;
    // Prepares the scratch directory and answers the -o path.
    std::function<std::string(const temp_dir&)> prepare;
    // Checks the outcome; `bytes` is what the jobs are.
    std::function<void(const temp_dir&, const std::string& bytes)> check;
    std::vector<std::string> entries_after; // the scratch directory's names afterwards
};

const target_case target_cases[] = {
    {"new_name",
     [](const temp_dir& d) { return d / "jobs.prn"; },
     [](const temp_dir& d, const std::string& bytes) { EXPECT_TRUE(read_file(d / "jobs.prn") == bytes); },
     {"jobs.prn"}},
    {"existing_file_replaced_keeping_its_permissions",
     [](const temp_dir& d) {
         write_file(d / "jobs.prn", "an older job that is longer than nothing\n");
         chmod((d / "jobs.prn").c_str(), 0640);
         return d / "jobs.prn";
     },
     [](const temp_dir& d, const std::string& bytes) {
         EXPECT_TRUE(read_file(d / "jobs.prn") == bytes);
         EXPECT_EQ(lstat_of(d / "jobs.prn").st.st_mode & 07777, 0640u);
     },
     {"jobs.prn"}},
    {"symbolic_link_followed",
     [](const temp_dir& d) {
         mkdir((d / "real").c_str(), 0755);
         write_file(d / "real/jobs.prn", "old\n");
         EXPECT_EQ(symlink("real/jobs.prn", (d / "link").c_str()), 0) << std::strerror(errno);
         return d / "link";
     },
     [](const temp_dir& d, const std::string& bytes) {
         EXPECT_TRUE(S_ISLNK(lstat_of(d / "link").st.st_mode)) << "the link stays a link";
         EXPECT_TRUE(read_file(d / "real/jobs.prn") == bytes);
         EXPECT_EQ(directory_entries(d / "real"), std::vector<std::string>{"jobs.prn"});
     },
     {"link", "real"}},
    {"dangling_link_creates_its_target",
     [](const temp_dir& d) {
         EXPECT_EQ(symlink("jobs.prn", (d / "link").c_str()), 0) << std::strerror(errno);
         return d / "link";
     },
     [](const temp_dir& d, const std::string& bytes) {
         EXPECT_TRUE(S_ISLNK(lstat_of(d / "link").st.st_mode));
         EXPECT_TRUE(read_file(d / "jobs.prn") == bytes);
     },
     {"jobs.prn", "link"}},
    // Run as root, replacing it would put a plain file where the device was.
    {"character_device_written_into",
     [](const temp_dir&) { return std::string("/dev/null"); },
     [](const temp_dir&, const std::string&) { EXPECT_TRUE(S_ISCHR(lstat_of("/dev/null").st.st_mode)); },
     {}},
};

void PrintTo(const target_case& c, std::ostream* out) { *out << c.name; }

class output_target : public ::testing::TestWithParam<target_case> {};

TEST_P(output_target, gets_every_job_and_leaves_nothing_else)
{
    const target_case& c = GetParam();
    temp_dir dir;
    const jobs want = raw_jobs_and_lines(dir.path());
    const std::string path = c.prepare(dir);
    const run_result run = run_tallora({words(std::string(job_args) + " -o " + path), dir.path()});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, lines_for(want.lines, path));
    EXPECT_EQ(run.out, "");
    c.check(dir, want.bytes);
    EXPECT_EQ(directory_entries(dir.path()), c.entries_after) << "no temporary file left";
}

INSTANTIATE_TEST_SUITE_P(kinds, output_target, ::testing::ValuesIn(target_cases),
                         cli_test::case_name<target_case>);

TEST(output, fifo_is_written_into_job_by_job)
{
    temp_dir dir;
    const std::string bytes = raw_jobs_and_lines(dir.path()).bytes;
    const std::string fifo = dir / "printer";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
    std::string got;
    std::thread reader([&] {
        const int fd = open(fifo.c_str(), O_RDONLY | O_CLOEXEC);
        char buffer[4096];
        ssize_t n;
        while ((n = read(fd, buffer, sizeof buffer)) > 0)
            got.append(buffer, static_cast<std::size_t>(n));
        close(fd);
    });
    const run_result run = run_tallora({words(std::string(job_args) + " -o " + fifo), dir.path()});
    reader.join();
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(got == bytes);
    EXPECT_TRUE(S_ISFIFO(lstat_of(fifo).st.st_mode));
}

struct failure_case {
    const char* name;
    const char* file;
};

// The disk fills up half way (a file size limit stands in for it): the old
// file stays as it was and no temporary file is left.
const failure_case full_disk_cases[] = {{"raw", "jobs.prn"}, {"pdf", "jobs.pdf"}};

void PrintTo(const failure_case& c, std::ostream* out) { *out << c.name; }

class output_full_disk : public ::testing::TestWithParam<failure_case> {};

TEST_P(output_full_disk, leaves_the_old_file_whole)
{
    const failure_case& c = GetParam();
    temp_dir dir;
    const std::string path = dir / c.file;
    const std::string old = "the class set of last week\n";
    write_file(path, old);
    run_request request{words("print --seed 7 --pages 9 --count 20 -o " + path), dir.path()};
    request.file_size_limit = 4096;
    const run_result run = run_tallora(request);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "tallora: cannot print to " + path + ": " + std::strerror(EFBIG) + "\n");
    EXPECT_EQ(read_file(path), old);
    EXPECT_EQ(directory_entries(dir.path()), std::vector<std::string>{c.file});
}

INSTANTIATE_TEST_SUITE_P(kinds, output_full_disk, ::testing::ValuesIn(full_disk_cases),
                         cli_test::case_name<failure_case>);

// A rename would replace it whatever its permissions, as long as the
// directory is writable; the user's own write permission must decide.
TEST(output, file_the_user_may_not_write_is_refused)
{
    temp_dir dir;
    chmod(dir.path().c_str(), 0777);
    const std::string path = dir / "theirs.prn";
    write_file(path, "someone else's\n");
    chmod(path.c_str(), 0444);
    run_request request{words("print -o " + path), dir.path()};
    request.as_nobody = true;
    const run_result run = run_tallora(request);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "tallora: cannot print to " + path + ": " + std::strerror(EACCES) + "\n");
    EXPECT_EQ(read_file(path), "someone else's\n");
    EXPECT_EQ(directory_entries(dir.path()), std::vector<std::string>{"theirs.prn"});
}

TEST(output, printer_bytes_never_go_to_a_terminal)
{
    temp_dir dir;
    int master = -1;
    int slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0) << std::strerror(errno);
    run_request request{words("print -o -"), dir.path()};
    request.stdout_fd = slave;
    const run_result run = run_tallora(request);
    close(slave);
    char buffer[256];
    fcntl(master, F_SETFL, O_NONBLOCK);
    const ssize_t written = read(master, buffer, sizeof buffer);
    close(master);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "tallora: cannot print to standard output: it is a terminal; use a file or a pipe\n");
    EXPECT_LE(written, 0) << "nothing reached the terminal";
}

TEST(output, closed_standard_output_is_an_error)
{
    temp_dir dir;
    run_request request{words("print -o -"), dir.path()};
    request.close_stdout = true;
    const run_result run = run_tallora(request);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err,
              "tallora: cannot print to standard output: " + std::string(std::strerror(EBADF)) + "\n");
    EXPECT_EQ(directory_entries(dir.path()), std::vector<std::string>{});
}

} // namespace
