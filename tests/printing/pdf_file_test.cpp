// Jobs that become numbered PDF files: in a directory TALLORA_PRINTER names,
// or in the current directory when the variable is unset and CUPS has no
// printer.

#include "printing_test_support.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace printing_test;
namespace fs = std::filesystem;

// Every test runs without a reachable CUPS server, in a scratch directory.
class pdf_files : public ::testing::Test {
protected:
    temp_dir scratch;
    scoped_cwd here{scratch.path()};
    scoped_env cups_server{"CUPS_SERVER", no_cups_server};
    printing::printer device;
};

// Two jobs of different length, so that a mixed-up or partly written job
// shows; each file is exactly what render makes of that job's bytes.
TEST_F(pdf_files, two_jobs_in_a_directory_become_files_one_and_two)
{
    const std::string dir = scratch / "sheets";
    fs::create_directory(dir);
    const scoped_env printer("TALLORA_PRINTER", dir);
    const std::string first = worksheet_job('+', 1, 'Y', 7);
    const std::string second = worksheet_job('/', 3, 'N', 8);

    EXPECT_EQ(print_job(device, first), saved(dir + "/tallora-001.pdf"));
    EXPECT_EQ(print_job(device, second), saved(dir + "/tallora-002.pdf"));

    EXPECT_EQ(directory_entries(dir), (std::vector<std::string>{"tallora-001.pdf", "tallora-002.pdf"}));
    EXPECT_TRUE(same_pdf_apart_from_date(read_file(dir + "/tallora-001.pdf"), rendered_pdf(first)));
    EXPECT_TRUE(same_pdf_apart_from_date(read_file(dir + "/tallora-002.pdf"), rendered_pdf(second)));
}

TEST_F(pdf_files, a_trailing_slash_is_not_doubled)
{
    fs::create_directory(scratch / "sheets");
    const scoped_env printer("TALLORA_PRINTER", scratch / "sheets/");
    EXPECT_EQ(print_job(device, worksheet_job('-', 1, 'N', 1)), saved(scratch / "sheets/tallora-001.pdf"));
}

// What the directory holds before the job, and the name the job must take.
struct numbering_case {
    const char* what;
    std::vector<std::string> files;
    std::map<std::string, std::string> links; // name -> where it points
    std::vector<std::string> directories;
    std::string expected;
};

TEST_F(pdf_files, a_job_takes_the_first_free_number_and_replaces_nothing)
{
    const numbering_case cases[] = {
        {"an empty directory", {}, {}, {}, "tallora-001.pdf"},
        {"a gap", {"tallora-001.pdf", "tallora-003.pdf"}, {}, {}, "tallora-002.pdf"},
        {"other files only", {"tallora.prn", "tallora-01.pdf", "notes.pdf"}, {}, {}, "tallora-001.pdf"},
        {"a link to nowhere and a directory in the way",
         {},
         {{"tallora-001.pdf", "nowhere.pdf"}},
         {"tallora-002.pdf"},
         "tallora-003.pdf"},
    };
    for (const numbering_case& c : cases) {
        const temp_dir dir;
        for (const std::string& name : c.files)
            write_file(dir / name, "kept: " + name);
        for (const auto& [name, target] : c.links)
            fs::create_symlink(dir / target, dir / name);
        for (const std::string& name : c.directories)
            fs::create_directory(dir / name);
        const std::vector<std::string> before = directory_entries(dir.path());
        const scoped_env printer("TALLORA_PRINTER", dir.path());

        EXPECT_EQ(print_job(device, worksheet_job('*', 1, 'Y', 3)), saved(dir / c.expected)) << c.what;

        std::vector<std::string> after = before;
        after.push_back(c.expected);
        std::sort(after.begin(), after.end());
        EXPECT_EQ(directory_entries(dir.path()), after) << c.what << ": one new file, nothing else";
        for (const std::string& name : c.files)
            EXPECT_EQ(read_file(dir / name), "kept: " + name) << c.what;
        EXPECT_TRUE(read_file(dir / c.expected).starts_with("%PDF-")) << c.what;
    }
}

TEST_F(pdf_files, without_cups_the_variable_unset_or_empty_gives_a_file_here)
{
    const std::optional<std::string> values[] = {std::nullopt, std::string()};
    for (const auto& value : values) {
        const temp_dir dir;
        const scoped_cwd there(dir.path());
        const scoped_env printer("TALLORA_PRINTER", value);
        const std::string job = worksheet_job('+', 2, 'Y', 11);

        EXPECT_EQ(print_job(device, job), saved("tallora-001.pdf"));
        EXPECT_EQ(print_job(device, job), saved("tallora-002.pdf"));
        EXPECT_EQ(directory_entries(dir.path()),
                  (std::vector<std::string>{"tallora-001.pdf", "tallora-002.pdf"}));
        EXPECT_TRUE(same_pdf_apart_from_date(read_file(dir / "tallora-001.pdf"), rendered_pdf(job)));
    }
}

// Asking for CUPS by name does not fall back to a file.
TEST_F(pdf_files, cups_named_without_a_server_says_so_and_writes_nothing)
{
    const std::pair<const char*, const char*> cases[] = {{"cups", "cups"}, {"cups:Office", "Office"}};
    for (const auto& [value, name] : cases) {
        const scoped_env printer("TALLORA_PRINTER", value);
        EXPECT_EQ(print_job(device, worksheet_job('+', 1, 'Y', 5)),
                  failed(name, std::string("no CUPS server answers at ") + no_cups_server));
    }
    EXPECT_TRUE(directory_entries(scratch.path()).empty());
}

// Root writes anywhere, so a test run by root drops to nobody for the job.
class as_nobody {
public:
    as_nobody() : was_root_(geteuid() == 0)
    {
        if (was_root_ && seteuid(65534) != 0)
            throw std::runtime_error(std::string("seteuid: ") + std::strerror(errno));
    }
    ~as_nobody()
    {
        if (was_root_ && seteuid(0) != 0)
            std::abort();
    }
    as_nobody(const as_nobody&) = delete;
    as_nobody& operator=(const as_nobody&) = delete;

private:
    bool was_root_;
};

TEST_F(pdf_files, an_unwritable_directory_gives_the_reason_and_leaves_nothing)
{
    const std::string dir = scratch / "locked";
    fs::create_directory(dir);
    ASSERT_EQ(chmod(scratch.path().c_str(), 0755), 0);
    ASSERT_EQ(chmod(dir.c_str(), 0555), 0);
    const scoped_env printer("TALLORA_PRINTER", dir);
    const std::string job = worksheet_job('+', 1, 'Y', 5);

    printing::job_report report;
    {
        const as_nobody nobody;
        report = print_job(device, job);
    }
    EXPECT_EQ(report, failed(dir, std::strerror(EACCES)));
    EXPECT_TRUE(directory_entries(dir).empty());
}

// The report names the file whole, however long its directory; fitting it
// to the message row is the form's business.
TEST_F(pdf_files, a_long_directory_name_is_reported_whole)
{
    std::string dir = scratch.path();
    while (dir.size() < 120)
        dir += "/a_rather_long_directory_name";
    fs::create_directories(dir);
    const scoped_env printer("TALLORA_PRINTER", dir);

    EXPECT_EQ(print_job(device, worksheet_job('+', 1, 'Y', 5)), saved(dir + "/tallora-001.pdf"));
    EXPECT_TRUE(fs::exists(dir + "/tallora-001.pdf"));
}

} // namespace
