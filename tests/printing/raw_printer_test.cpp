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

class raw_printer : public ::testing::Test {
protected:
    temp_dir scratch;
    scoped_env cups_server{"CUPS_SERVER", no_cups_server};
    printing::printer device;
};

TEST_F(raw_printer, a_file_gets_every_job_appended_byte_for_byte)
{
    const std::string file = scratch / "printer.prn";
    write_file(file, "from an earlier run\n");
    const scoped_env printer("TALLORA_PRINTER", file);
    const std::string first = worksheet_job('/', 9, 'Y', 21);
    const std::string second = all_byte_values() + worksheet_job('*', 2, 'N', 22);

    EXPECT_EQ(print_job(device, first), delivered());
    EXPECT_EQ(print_job(device, second), delivered());

    EXPECT_EQ(read_file(file), "from an earlier run\n" + first + second);
    EXPECT_EQ(directory_entries(scratch.path()), std::vector<std::string>{"printer.prn"});
}

TEST_F(raw_printer, a_missing_file_is_created)
{
    const std::string file = scratch / "new.prn";
    const scoped_env printer("TALLORA_PRINTER", file);
    const std::string job = all_byte_values();

    EXPECT_EQ(print_job(device, job), delivered());
    EXPECT_EQ(read_file(file), job);
}

// The printer is opened at the first byte of the first job and kept: a file
// renamed between two jobs still receives the second.
TEST_F(raw_printer, the_file_opened_for_the_first_job_serves_the_next)
{
    const std::string file = scratch / "printer.prn";
    const std::string moved = scratch / "moved.prn";
    const scoped_env printer("TALLORA_PRINTER", file);
    const std::string first = worksheet_job('+', 1, 'Y', 1);
    const std::string second = worksheet_job('-', 1, 'N', 2);

    EXPECT_EQ(print_job(device, first), delivered());
    fs::rename(file, moved);
    EXPECT_EQ(print_job(device, second), delivered());

    EXPECT_EQ(read_file(moved), first + second);
    EXPECT_FALSE(fs::exists(file));
}

TEST_F(raw_printer, a_fifo_gets_the_bytes_in_order)
{
    const std::string fifo = scratch / "printer.fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const scoped_env printer("TALLORA_PRINTER", fifo);
    const std::string job = all_byte_values() + worksheet_job('+', 3, 'Y', 4);

    // More than a pipe holds, so the reader must run alongside.
    std::string received;
    std::thread reader([&] {
        const int fd = ::open(fifo.c_str(), O_RDONLY);
        char buffer[4096];
        ssize_t got;
        while (received.size() < job.size() && (got = ::read(fd, buffer, sizeof buffer)) > 0)
            received.append(buffer, static_cast<std::size_t>(got));
        ::close(fd);
    });
    const printing::job_report report = print_job(device, job);
    reader.join();

    EXPECT_EQ(report, delivered());
    EXPECT_EQ(received, job);
}

TEST_F(raw_printer, a_failure_names_the_printer_and_the_reason_for_every_job)
{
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
        EXPECT_EQ(print_job(device, worksheet_job('+', 1, 'Y', 2)), expected) << "the next job tries again";
    }
    EXPECT_TRUE(directory_entries(scratch.path()).empty());
}

} // namespace
