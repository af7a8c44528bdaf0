// What the message row says after a print job, for each kind of outcome.
#include "app/print_message.h"
#include "options/form_text.h"

#include <string>

#include <gtest/gtest.h>

namespace {

using app::print_job_message;
using printing::job_report;
using outcome = job_report::outcome;

TEST(print_message, names_where_the_job_went_or_why_it_did_not)
{
    const struct {
        job_report report;
        std::string message;
    } cases[] = {
        {{outcome::delivered, "/dev/usb/lp0", 0, ""}, ""},
        {{outcome::appended, "job.prn", 0, ""}, "Printed to job.prn"},
        {{outcome::cancelled, "/dev/usb/lp0", 0, "not ready"},
         "Printing to /dev/usb/lp0 cancelled: not ready"},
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

// The message row shows a text whole up to 73 characters (centred on 80,
// cut after 76): a long path loses its start, never the file name.
TEST(print_message, a_long_path_keeps_its_end_on_the_message_row)
{
    std::string dir = "/tmp/tallora-test-abcdef";
    while (dir.size() < 120)
        dir += "/a_rather_long_directory_name";
    const std::string message = print_job_message({outcome::saved, dir + "/tallora-001.pdf", 0, ""});

    EXPECT_EQ(message.size(), 73u) << message;
    EXPECT_TRUE(message.starts_with("Printed to ...")) << message;
    EXPECT_TRUE(message.ends_with("/a_rather_long_directory_name/tallora-001.pdf")) << message;

    const std::string failure = print_job_message({outcome::failed, dir, 0, "Permission denied"});
    EXPECT_EQ(failure.size(), 73u) << failure;
    EXPECT_TRUE(failure.starts_with("Cannot print to ...")) << failure;
    EXPECT_TRUE(failure.ends_with("/a_rather_long_directory_name: Permission denied")) << failure;
}

// Every message of 70 to 80 characters ends, on the row itself, with the
// last character of the file name.
TEST(print_message, the_last_character_is_on_the_row_whatever_the_length)
{
    for (std::size_t length = 70; length <= 80; ++length) {
        const std::string lead = "Printed to ";
        const std::string path = std::string(length - lead.size() - 5, 'd') + "/x.pd" + "f";
        const std::string row = message_line(print_job_message({outcome::saved, path, 0, ""}));
        EXPECT_EQ(row.substr(row.find_last_not_of(' ') - 4, 5), "x.pdf") << length;
    }
}

// A directory named in UTF-8 shows as such, counted in characters; a control
// character or a byte that is not UTF-8 shows as "?", never raw.
TEST(print_message, names_show_their_characters_and_never_control_bytes)
{
    const struct {
        std::string path;
        std::string shown;
    } cases[] = {
        {"Arbeitsbl\u00e4tter/tallora-001.pdf", "Printed to Arbeitsbl\u00e4tter/tallora-001.pdf"},
        {"two\nlines/tallora-001.pdf", "Printed to two?lines/tallora-001.pdf"},
        {"esc\x1b[2J/tallora-001.pdf", "Printed to esc?[2J/tallora-001.pdf"},
        {"latin1-\xe4/tallora-001.pdf", "Printed to latin1-?/tallora-001.pdf"},
        {"c1-\u0085/tallora-001.pdf", "Printed to c1-?/tallora-001.pdf"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(print_job_message({outcome::saved, c.path, 0, ""}), c.shown) << c.shown;

    // 80 characters of UTF-8: fitted by characters, not bytes.
    const std::string long_utf8 = std::string(20, 'a') + [] {
        std::string s;
        for (int i = 0; i < 60; ++i)
            s += "\u00e4";
        return s;
    }() + "/tallora-001.pdf";
    const std::string fitted = print_job_message({outcome::saved, long_utf8, 0, ""});
    EXPECT_EQ(screen_characters(fitted).size(), 73u) << fitted;
    EXPECT_TRUE(fitted.ends_with("\u00e4/tallora-001.pdf")) << fitted;
}

} // namespace
