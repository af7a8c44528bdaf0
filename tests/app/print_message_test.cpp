// What the message row says after a print job, for each kind of outcome.
#include "app/print_message.h"

#include <string>

#include <gtest/gtest.h>

namespace {

using printing::job_report;
using outcome = job_report::outcome;

TEST(print_message, names_where_the_job_went_or_why_it_did_not)
{
    const struct {
        job_report report;
        std::string message;
    } cases[] = {
        {{outcome::delivered, "/dev/usb/lp0", 0, ""}, ""},
        {{outcome::saved, "tallora-003.pdf", 0, ""}, "Printed to tallora-003.pdf"},
        {{outcome::saved, "sheets/tallora-001.pdf", 0, ""}, "Printed to sheets/tallora-001.pdf"},
        {{outcome::queued, "Office_Laser", 42, ""}, "Sent to printer Office_Laser as job 42"},
        {{outcome::failed, "/dev/usb/lp0", 0, "Permission denied"},
         "Cannot print to /dev/usb/lp0: Permission denied"},
        {{outcome::failed, "the current directory", 0, "No space left on device"},
         "Cannot print to the current directory: No space left on device"},
        {{outcome::failed, "", 0, "paper too small"}, "Cannot print: paper too small"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(print_job_message(c.report), c.message) << c.report.where;
}

// The message row shows 76 characters: a long directory loses its start, not
// the file name.
TEST(print_message, a_long_path_keeps_its_end_on_the_message_row)
{
    std::string dir = "/tmp/tallora-test-abcdef";
    while (dir.size() < 120)
        dir += "/a_rather_long_directory_name";
    const std::string message = print_job_message({outcome::saved, dir + "/tallora-001.pdf", 0, ""});

    EXPECT_EQ(message.size(), 76u) << message;
    EXPECT_TRUE(message.starts_with("Printed to ...")) << message;
    EXPECT_TRUE(message.ends_with("/a_rather_long_directory_name/tallora-001.pdf")) << message;

    const std::string failure = print_job_message({outcome::failed, dir, 0, "Permission denied"});
    EXPECT_EQ(failure.size(), 76u) << failure;
    EXPECT_TRUE(failure.starts_with("Cannot print to ...")) << failure;
    EXPECT_TRUE(failure.ends_with("/a_rather_long_directory_name: Permission denied")) << failure;
}

} // namespace
