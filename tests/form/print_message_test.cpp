// What the message row says after a print job, for each kind of outcome.
#include "form/print_message.h"
#include "io/screen_text.h"
#include "options/form_text.h"

#include <string>

#include <gtest/gtest.h>

namespace {

using namespace options;
using io::screen_characters;
using io::screen_columns;
using io::screen_text;

using form::print_job_message;
using printing::job_report;
using outcome = job_report::outcome;
constexpr worksheet::print_end complete = worksheet::print_end::complete;
constexpr worksheet::print_end stopped = worksheet::print_end::interrupted;

TEST(print_message, names_where_the_job_went_or_why_it_did_not)
{
    const struct {
        job_report report;
        worksheet::print_end end;
        std::string message;
    } cases[] = {
        {{outcome::delivered, "/dev/usb/lp0", 0, ""}, complete, "Printed to /dev/usb/lp0, sheet 1812433253"},
        {{outcome::appended, "job.prn", 0, ""}, complete, "Printed to job.prn, sheet 1812433253"},
        {{outcome::cancelled, "/dev/usb/lp0", 0, "not ready"},
         complete,
         "Printing sheet 1812433253 to /dev/usb/lp0 cancelled: not ready"},
        {{outcome::saved, "tallora-003.pdf", 0, ""},
         complete,
         "Printed to tallora-003.pdf, sheet 1812433253"},
        {{outcome::saved, "sheets/tallora-001.pdf", 0, ""},
         complete,
         "Printed to sheets/tallora-001.pdf, sheet 1812433253"},
        {{outcome::queued, "Office_Laser", 42, ""},
         complete,
         "Sent to printer Office_Laser as job 42, sheet 1812433253"},
        {{outcome::failed, "/dev/usb/lp0", 0, "Permission denied"},
         complete,
         "Cannot print sheet 1812433253 to /dev/usb/lp0: Permission denied"},
        {{outcome::failed, "the current directory", 0, "No space left on device"},
         complete,
         "Cannot print to the current directory: No space left on device"},
        {{outcome::failed, "", 0, "paper too small"},
         complete,
         "Cannot print sheet 1812433253: paper too small"},
        // Esc between two rows: the pages went where they went, without a key.
        {{outcome::saved, "tallora-003.pdf", 0, ""},
         stopped,
         "Printing stopped, no answer key: tallora-003.pdf, sheet 1812433253"},
        {{outcome::delivered, "/dev/usb/lp0", 0, ""},
         stopped,
         "Printing stopped, no answer key: /dev/usb/lp0, sheet 1812433253"},
        {{outcome::queued, "Office_Laser", 42, ""},
         stopped,
         "Stopped, no answer key: sent to Office_Laser as job 42, sheet 1812433253"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(print_job_message(c.report, 1812433253, c.end), c.message) << c.report.where;
} // namespace

// The message row shows a text whole up to 73 columns (centred on 80, cut
// after 76): a long path loses its middle, never its beginning, the file
// name or the reason.
TEST(print_message, a_long_path_keeps_its_beginning_and_its_end_on_the_message_row)
{
    std::string dir = "/tmp/tallora-test-abcdef";
    while (dir.size() < 120)
        dir += "/a_rather_long_directory_name";
    const std::string message =
        print_job_message({outcome::saved, dir + "/tallora-001.pdf", 0, ""}, 1812433253);
    EXPECT_EQ(message, "Printed to /tmp/tallora-test-ab..._name/tallora-001.pdf, sheet 1812433253");

    const std::string failure = print_job_message({outcome::failed, dir, 0, "Permission denied"}, 1812433253);
    EXPECT_EQ(failure, "Cannot print sheet 1812433253 to /tmp/tall...tory_name: Permission denied");
}

// A CUPS queue name is no path: a long one keeps its beginning and its end,
// and the room it gets is all that the job number or the reason leave. A
// failure names the sheet only while that leaves the name enough room.
TEST(print_message, a_long_queue_name_loses_its_middle_and_the_reason_stays_whole)
{
    const std::string queue = "Accounting_Department_Second_Floor_Color_LaserJet_4700dn_Duplex";
    EXPECT_EQ(print_job_message({outcome::queued, queue, 42, ""}, 7),
              "Sent to printer Accounting_Depart...rJet_4700dn_Duplex as job 42, sheet 7");
    EXPECT_EQ(
        print_job_message(
            {outcome::failed, "Office_Laser", 0, "Destination \"Office_Laser\" is not accepting jobs"}, 7),
        "Cannot print to Of...er: Destination \"Office_Laser\" is not accepting jobs");
    // A name that fits in what is left is shown whole, not cut.
    EXPECT_EQ(
        print_job_message({outcome::failed, "Office", 0, "Destination \"Office\" is not accepting jobs"}, 7),
        "Cannot print to Office: Destination \"Office\" is not accepting jobs");
    EXPECT_EQ(print_job_message({outcome::failed, "Office", 0, "Destination is paused"}, 7),
              "Cannot print sheet 7 to Office: Destination is paused");
}

// Every message of 70 to 80 characters ends, on the row itself, with the
// last character of the file name.
TEST(print_message, the_last_character_is_on_the_row_whatever_the_length)
{
    for (std::size_t length = 70; length <= 80; ++length) {
        const std::string lead = "Printed to ";
        const std::string path = std::string(length - lead.size() - 5, 'd') + "/x.pd" + "f";
        const std::string row = message_line(print_job_message({outcome::saved, path, 0, ""}, 1));
        EXPECT_EQ(row.substr(row.find_last_not_of(' ') - 13, 14), "x.pdf, sheet 1") << length;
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
        {"Arbeitsbl\u00e4tter/tallora-001.pdf", "Printed to Arbeitsbl\u00e4tter/tallora-001.pdf, sheet 1"},
        {"two\nlines/tallora-001.pdf", "Printed to two?lines/tallora-001.pdf, sheet 1"},
        {"esc\x1b[2J/tallora-001.pdf", "Printed to esc?[2J/tallora-001.pdf, sheet 1"},
        {"latin1-\xe4/tallora-001.pdf", "Printed to latin1-?/tallora-001.pdf, sheet 1"},
        {"c1-\u0085/tallora-001.pdf", "Printed to c1-?/tallora-001.pdf, sheet 1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(print_job_message({outcome::saved, c.path, 0, ""}, 1), c.shown) << c.shown;

    // 80 characters of UTF-8: fitted by characters, not bytes.
    const std::string long_utf8 = std::string(20, 'a') + [] {
        std::string s;
        for (int i = 0; i < 60; ++i)
            s += "\u00e4";
        return s;
    }() + "/tallora-001.pdf";
    const std::string fitted = print_job_message({outcome::saved, long_utf8, 0, ""}, 1);
    EXPECT_EQ(screen_characters(fitted).size(), 73u) << fitted;
    EXPECT_TRUE(fitted.ends_with("\u00e4/tallora-001.pdf, sheet 1")) << fitted;
}

std::string times(std::size_t n, const std::string& piece)
{
    std::string text;
    for (std::size_t i = 0; i < n; ++i)
        text += piece;
    return text;
}

// Names of every kind against every kind of message. Whatever the name, the
// message fits the row counted in columns, the words around the name and the
// reason are whole, a name that does not fit loses only its middle and keeps
// its file name, and what a terminal would hide or act on shows as "?".
TEST(print_message, every_name_fits_in_columns_and_shows_what_is_there)
{
    const struct {
        const char* what;
        std::string name;
        std::string shown; // the name as the row shows it whole
        std::string file;  // the last part of a path, kept whole where it fits
    } names[] = {
        {"long ASCII path", "/srv/print/" + std::string(80, 'x') + "/tallora-001.pdf",
         "/srv/print/" + std::string(80, 'x') + "/tallora-001.pdf", "/tallora-001.pdf"},
        {"CJK", "/home/\u307f\u304f/" + times(40, "\u6570") + "/tallora-001.pdf",
         "/home/\u307f\u304f/" + times(40, "\u6570") + "/tallora-001.pdf", "/tallora-001.pdf"},
        {"emoji", times(30, "\U0001F600") + "/\U0001F4C4.pdf", times(30, "\U0001F600") + "/\U0001F4C4.pdf",
         "/\U0001F4C4.pdf"},
        {"ZWJ sequence", "\U0001F468\u200d\U0001F469\u200d\U0001F467/job.prn",
         "\U0001F468?\U0001F469?\U0001F467/job.prn", "/job.prn"},
        {"long ZWJ sequences", times(12, "\U0001F468\u200d\U0001F469\u200d\U0001F467") + "/job.prn",
         times(12, "\U0001F468?\U0001F469?\U0001F467") + "/job.prn", "/job.prn"},
        {"combining accent", "cafe\u0301/tallora-001.pdf", "cafe?/tallora-001.pdf", "/tallora-001.pdf"},
        {"many combining accents", times(40, "e\u0301") + "/tallora-001.pdf",
         times(40, "e?") + "/tallora-001.pdf", "/tallora-001.pdf"},
        {"RLO bidi override", "invoice\u202efdp.exe", "invoice?fdp.exe", ""},
        {"zero-width space", "Office\u200b_Laser", "Office?_Laser", ""},
        {"control characters", "two\nlines\x1b[2J\t/x.prn", "two?lines?[2J?/x.prn", "/x.prn"},
        {"invalid UTF-8", "latin1-\xe4\xff/tallora-001.pdf", "latin1-?\?/tallora-001.pdf",
         "/tallora-001.pdf"},
        {"a file name too long to keep", std::string("/d/").append(90, 'f') + ".pdf",
         std::string("/d/").append(90, 'f') + ".pdf", std::string("/").append(90, 'f') + ".pdf"},
    };
    const struct {
        outcome what;
        int job;
        std::string reason;
        std::string lead;
        std::string tail;
        std::string lead_without_sheet; // when naming the sheet leaves the name too little room
    } outcomes[] = {
        {outcome::saved, 0, "", "Printed to ", ", sheet 4294967295", ""},
        {outcome::appended, 0, "", "Printed to ", ", sheet 4294967295", ""},
        {outcome::queued, 2147483647, "", "Sent to printer ", " as job 2147483647, sheet 4294967295", ""},
        {outcome::cancelled, 0, "not ready", "Printing sheet 4294967295 to ", " cancelled: not ready",
         "Printing to "},
        {outcome::failed, 0, "Permission denied", "Cannot print sheet 4294967295 to ", ": Permission denied",
         "Cannot print to "},
        {outcome::failed, 0, "Destination is not accepting jobs (printer paused)",
         "Cannot print sheet 4294967295 to ", ": Destination is not accepting jobs (printer paused)",
         "Cannot print to "},
    };
    for (const auto& n : names)
        for (const auto& candidate : outcomes) {
            const std::string message =
                print_job_message({candidate.what, n.name, candidate.job, candidate.reason}, 4294967295u);
            auto o = candidate;
            if (!message.starts_with(o.lead) && !o.lead_without_sheet.empty())
                o.lead = o.lead_without_sheet;
            const std::string context = std::string(n.what) + ": " + message;
            EXPECT_LE(screen_columns(message), message_row_capacity) << context;
            EXPECT_EQ(screen_text(message), message) << context << ": nothing hidden stays raw";
            const std::string row = message_line(message);
            EXPECT_NE(row.find(message), std::string::npos) << context << ": shown whole on the row";
            ASSERT_TRUE(message.starts_with(o.lead)) << context;
            ASSERT_TRUE(message.ends_with(o.tail)) << context;
            const std::string name =
                message.substr(o.lead.size(), message.size() - o.lead.size() - o.tail.size());
            if (screen_columns(o.lead + n.shown + o.tail) <= message_row_capacity) {
                EXPECT_EQ(name, n.shown) << context;
                continue;
            }
            // Shortened: the beginning and the end of the name as it shows,
            // in all the room left but a column a wide character may not fill.
            const std::size_t dots = name.find("...");
            ASSERT_NE(dots, std::string::npos) << context;
            EXPECT_TRUE(n.shown.starts_with(name.substr(0, dots))) << context;
            EXPECT_TRUE(n.shown.ends_with(name.substr(dots + 3))) << context;
            EXPECT_GE(screen_columns(message), message_row_capacity - 1) << context;
            const std::size_t room = message_row_capacity - screen_columns(o.lead + o.tail);
            if (screen_columns("..." + n.file) <= room) {
                EXPECT_TRUE(name.ends_with(n.file)) << context;
            }
        }
}

} // namespace
