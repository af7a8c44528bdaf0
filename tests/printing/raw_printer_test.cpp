// Devices, FIFOs and files get the job's bytes exactly, appended, through
// one descriptor kept open for the run.

#include "printing/printer.h"
#include "printing_test_support.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace printing_test;
namespace fs = std::filesystem;

// Each test gets a new fixture, but the jobs within a test share one printer, so state carried
// from job to job shows. Members are destroyed in reverse order: the printer goes before the
// environment is restored and the directory removed.
class raw_printer : public ::testing::Test {
protected:
    temp_dir scratch;
    scoped_env cups_server{"CUPS_SERVER", no_cups_server};
    printing::printer device;
};

TEST_F(raw_printer, a_file_gets_every_job_appended_byte_for_byte)
{
    const std::string file = scratch / "printer.prn";
    // Text already in the file shows up a printer that truncates on opening instead of appending.
    write_file(file, "from an earlier run\n");
    const scoped_env printer("TALLORA_PRINTER", file);
    const std::string first = worksheet_job('/', 9, 'Y', 21);
    const std::string second = all_byte_values() + worksheet_job('*', 2, 'N', 22);

    EXPECT_EQ(print_job(device, first), appended(file));
    EXPECT_EQ(print_job(device, second), appended(file));

    EXPECT_EQ(read_file(file), "from an earlier run\n" + first + second);
    // The printer must leave no other file beside its target.
    EXPECT_EQ(directory_entries(scratch.path()), std::vector<std::string>{"printer.prn"});
}

TEST_F(raw_printer, a_missing_file_is_created)
{
    const std::string file = scratch / "new.prn";
    const scoped_env printer("TALLORA_PRINTER", file);
    const std::string job = all_byte_values();

    EXPECT_EQ(print_job(device, job), appended(file));
    EXPECT_EQ(read_file(file), job);
}

// The file stays open from job to job, but a job goes where the path points
// when it starts: a file moved, deleted or replaced between two jobs does
// not take the second, which lands whole at the path.
TEST_F(raw_printer, a_job_goes_to_the_file_the_path_names_when_it_starts)
{
    // The lambdas capture nothing, so they convert to plain function pointers and the cases fit in
    // a table.
    const struct {
        const char* what;
        void (*between_jobs)(const std::string& file, const std::string& elsewhere);
        bool first_job_moves_along; // the first job ends up at `elsewhere`
    } cases[] = {
        {"moved", [](const std::string& f, const std::string& e) { fs::rename(f, e); }, true},
        {"deleted", [](const std::string& f, const std::string&) { fs::remove(f); }, false},
        {"replaced",
         [](const std::string& f, const std::string& e) {
             // Renaming a second file over the path puts a different file there. Rewriting the
             // first in place would keep the same file, and a descriptor still open on it would
             // pass the test.
             write_file(e, "new file\n");
             fs::rename(e, f);
         },
         false},
    };
    const std::string first = worksheet_job('+', 1, 'Y', 1);
    const std::string second = worksheet_job('-', 1, 'N', 2);
    for (const auto& c : cases) {
        const temp_dir dir;
        const std::string file = dir / "printer.prn";
        const std::string elsewhere = dir / "elsewhere.prn";
        const scoped_env printer("TALLORA_PRINTER", file);
        // A new printer for each case, so that no descriptor from the case before plays a part.
        printing::printer fresh;

        EXPECT_EQ(print_job(fresh, first), appended(file)) << c.what;
        c.between_jobs(file, elsewhere);
        EXPECT_EQ(print_job(fresh, second), appended(file)) << c.what;

        // Only the replacement has content before the second job; in the other cases the path is
        // vacant and the file starts empty.
        const std::string before = std::string(c.what) == "replaced" ? "new file\n" : "";
        EXPECT_EQ(read_file(file), before + second) << c.what;
        if (c.first_job_moves_along) {
            // Equality with the first job alone also proves that the second did not follow the
            // moved file.
            EXPECT_EQ(read_file(elsewhere), first) << c.what;
        }
    }
}

TEST_F(raw_printer, a_fifo_gets_the_bytes_in_order)
{
    const std::string fifo = scratch / "printer.fifo";
    // Fatal on failure, since the reader and the printer below both need the FIFO to exist.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const scoped_env printer("TALLORA_PRINTER", fifo);
    const std::string job = all_byte_values() + worksheet_job('+', 3, 'Y', 4);

    // More than a pipe holds, so the reader must run alongside.
    std::string received;
    std::thread reader = read_fifo(fifo, job.size(), received);
    const printing::job_report report = print_job(device, job);
    // The thread fills `received`, so it may be looked at only after the join.
    reader.join();

    EXPECT_EQ(report, delivered(fifo));
    EXPECT_EQ(received, job);
}

TEST_F(raw_printer, a_failure_names_the_printer_and_the_reason_for_every_job)
{
    // The two cases fail at different steps: /dev/full opens but refuses every write, while the
    // other path cannot be opened because its directory is missing.
    const struct {
        std::string path;
        int error;
    } cases[] = {
        {"/dev/full", ENOSPC},
        {"/nonexistent-tallora/printer.prn", ENOENT},
    };
    for (const auto& c : cases) {
        const scoped_env printer("TALLORA_PRINTER", c.path);
        const printing::job_report expected = failed(c.path, std::strerror(c.error));
        EXPECT_EQ(print_job(device, worksheet_job('+', 1, 'Y', 1)), expected);
        // The same printer is used again, so an earlier failure must neither be remembered nor
        // change the report.
        EXPECT_EQ(print_job(device, worksheet_job('+', 1, 'Y', 2)), expected) << "the next job tries again";
    }
    // A job that failed must not have been written to a file here instead.
    EXPECT_TRUE(directory_entries(scratch.path()).empty());
}

} // namespace
