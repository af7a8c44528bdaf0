// Jobs handed to CUPS, against a cupsd of the test's own: first through the
// printing layer, then F10 in the real program in a pseudo-terminal.

#include "printing/cups.h"
#include "printing/printer.h"
#include "printing_test_support.h"
#include "private_cupsd.h"
#include "terminal_session.h"

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <cups/cups.h>
#include <gtest/gtest.h>

namespace {

using namespace printing_test;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr const char* default_queue = "tallora";
constexpr const char* closed_queue = "closed";

std::string sent_message(const std::string& queue, int job)
{
    return "Sent to printer " + queue + " as job " + std::to_string(job);
}

// The title above the problems of a job of the form's first values.
constexpr const char* default_title = "Addition, 2-digit by 2-digit, with carries";

// The words of a PDF's text in reading order, without the label each page
// from F10 carries below the sheet's own lines and the name line (or
// "Answer key") and title above them. Words, not lines: a page with a label
// draws the form a little smaller, and pdftotext then joins overprinted
// lines otherwise.
std::vector<std::string> words_without_labels(const std::string& text)
{
    std::vector<std::string> kept;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        line.erase(0, line.find_first_not_of("\f ")); // a page's first line follows its form feed
        if (line.find("Tallora - sheet ") != std::string::npos || line.starts_with("Name ___") ||
            line.starts_with("Answer key") || line.starts_with(default_title))
            continue;
        std::istringstream words(line);
        for (std::string word; words >> word;)
            kept.push_back(word);
    }
    return kept;
}

class cups_printing : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (private_cupsd::binary().empty())
            GTEST_SKIP() << "cupsd is not installed (Debian package cups)";
    }

    // Starts the scheduler and points this process at it.
    void start(const std::vector<cups_queue>& queues)
    {
        std::string error;
        ASSERT_TRUE(cupsd.start(queues, error)) << error;
        server.emplace("CUPS_SERVER", cupsd.socket());
        // libcups keeps the first server it looks up: make it read the
        // variable again.
        cupsSetServer(nullptr);
    }

    void start_with_default_and_closed_queue()
    {
        start({{default_queue, true, true}, {closed_queue, false, false}});
    }

    // The job the scheduler took last, once it has left the queue.
    cups_job_record last_job_done()
    {
        const std::vector<cups_job_record> jobs = cupsd.jobs();
        if (jobs.empty()) {
            ADD_FAILURE() << "the scheduler has no job\n" << cupsd.log();
            return {};
        }
        std::string state;
        EXPECT_TRUE(cupsd.wait_for_job(jobs.back().id, state))
            << "job " << jobs.back().id << " " << state << "\n"
            << cupsd.log();
        return jobs.back();
    }

    temp_dir scratch;
    scoped_cwd here{scratch.path()};
    printing::printer device;
    private_cupsd cupsd;
    std::optional<scoped_env> server;
};

TEST_F(cups_printing, the_default_printer_or_a_named_queue_prints_the_job_as_pdf)
{
    start_with_default_and_closed_queue();
    const std::optional<std::string> values[] = {std::nullopt, "", "cups",
                                                 std::string("cups:") + default_queue};
    unsigned seed = 100;
    for (const auto& value : values) {
        const std::string what = value ? "TALLORA_PRINTER=" + *value : "TALLORA_PRINTER unset";
        const scoped_env printer("TALLORA_PRINTER", value);
        const std::string job = worksheet_job('+', 2, 'Y', ++seed);

        const printing::job_report report = print_job(device, job);

        const cups_job_record sent = last_job_done();
        EXPECT_EQ(report, queued(default_queue, sent.id)) << what;
        EXPECT_EQ(sent.title, printing::cups_job_title) << what;
        EXPECT_EQ(sent.format, CUPS_FORMAT_PDF) << what;
        EXPECT_EQ(pdf_text(read_file(cupsd.output(default_queue))), pdf_text(rendered_pdf(job))) << what;
    }
    EXPECT_EQ(cupsd.jobs().size(), std::size(values));
    EXPECT_TRUE(directory_entries(scratch.path()).empty()) << "no PDF file besides CUPS";
}

// A key printed alone says so in the queue, and a job for both sides of the
// paper asks the queue for them whatever its own default.
TEST_F(cups_printing, a_job_names_its_part_and_asks_for_two_sides)
{
    start_with_default_and_closed_queue();
    const struct {
        printing::job_options options;
        const char* title;
        const char* sides;
    } cases[] = {
        {{printing::job_part::whole, false, {}}, printing::cups_job_title, "one-sided"},
        {{printing::job_part::pages, true, {}}, printing::cups_job_title, "two-sided-long-edge"},
        {{printing::job_part::answer_key, true, {}}, printing::cups_keys_job_title, "two-sided-long-edge"},
    };
    for (const auto& c : cases) {
        const std::string job = worksheet_job('+', 1, 'Y', 9);
        device.start_job({printing::target_kind::cups, default_queue}, {}, std::nullopt, c.options);
        device.write(job.data(), job.size());
        const printing::job_report report = device.finish_job();
        const cups_job_record sent = last_job_done();
        EXPECT_EQ(report, queued(default_queue, sent.id)) << c.title;
        EXPECT_EQ(sent.title, c.title);
        const std::string sides = cupsd.job_attribute(sent.id, "sides");
        // A queue may leave a one-sided job without the attribute.
        if (std::string(c.sides) != "one-sided" || !sides.empty()) {
            EXPECT_EQ(sides, c.sides) << c.title;
        }
    }
}

// A queue that takes no jobs and a queue that does not exist: the reason
// comes from CUPS, the job goes nowhere else.
TEST_F(cups_printing, a_job_cups_does_not_take_names_the_queue_and_the_reason)
{
    start_with_default_and_closed_queue();
    for (const std::string queue : {closed_queue, "nosuch"}) {
        const scoped_env printer("TALLORA_PRINTER", "cups:" + queue);
        const printing::job_report report = print_job(device, worksheet_job('-', 1, 'N', 3));
        EXPECT_EQ(report.what, printing::job_report::outcome::failed) << queue;
        EXPECT_EQ(report.where, queue);
        EXPECT_FALSE(report.reason.empty()) << queue;
    }
    EXPECT_TRUE(cupsd.jobs().empty());
    EXPECT_FALSE(fs::exists(cupsd.output(closed_queue)));
    EXPECT_TRUE(directory_entries(scratch.path()).empty());
}

// A default the user named, through the environment or lpoptions, that CUPS
// does not have: the user hears of it by name, and gets no file in its place.
TEST_F(cups_printing, a_named_default_that_does_not_exist_is_an_error_with_its_name)
{
    start_with_default_and_closed_queue();
    const temp_dir home;
    std::filesystem::create_directories(home / ".cups");
    write_file(home / ".cups/lpoptions", "Default Ghost3/duplex sides=two-sided-long-edge\n");
    const struct {
        const char* variable;
        std::optional<std::string> value;
        const char* named;
    } cases[] = {
        {"PRINTER", "Ghost1", "Ghost1"},
        {"LPDEST", "Ghost2", "Ghost2"},
        {"HOME", home.path(), "Ghost3"},
    };
    for (const auto& c : cases) {
        const scoped_env no_printer("PRINTER", std::nullopt);
        const scoped_env no_lpdest("LPDEST", std::nullopt);
        const scoped_env named(c.variable, c.value);
        const scoped_env printer("TALLORA_PRINTER", std::nullopt);
        EXPECT_EQ(print_job(device, worksheet_job('+', 1, 'Y', 4)),
                  failed(c.named, "no such printer on CUPS server " + cupsd.socket()))
            << c.variable;
    }
    EXPECT_TRUE(cupsd.jobs().empty());
    EXPECT_TRUE(directory_entries(scratch.path()).empty());
}

// The default refuses the job: a user who has a printer hears why, and gets
// no file in its place.
TEST_F(cups_printing, when_the_default_printer_refuses_the_job_the_user_is_told)
{
    start({{closed_queue, false, true}});
    const scoped_env printer("TALLORA_PRINTER", std::nullopt);
    const printing::job_report report = print_job(device, worksheet_job('-', 1, 'N', 3));
    EXPECT_EQ(report.what, printing::job_report::outcome::failed);
    EXPECT_EQ(report.where, closed_queue);
    EXPECT_FALSE(report.reason.empty());
    EXPECT_TRUE(directory_entries(scratch.path()).empty());
}

TEST_F(cups_printing, a_running_cups_without_a_default_printer_gives_a_file_here)
{
    start({{default_queue, true, false}});
    const scoped_env printer("TALLORA_PRINTER", std::nullopt);
    const std::string job = worksheet_job('*', 1, 'Y', 9);

    EXPECT_EQ(print_job(device, job), saved("tallora-001.pdf"));

    EXPECT_TRUE(cupsd.jobs().empty());
    EXPECT_TRUE(same_pdf_apart_from_date(read_file(scratch / "tallora-001.pdf"), rendered_pdf(job)));
}

// The real program: F10 with the default options, the clock frozen so that
// every run draws the same problems. A run printing to a file gives the raw
// bytes against which the PDF of a run through CUPS or into a file is read.
class tallora_f10 : public cups_printing {
protected:
    static constexpr const char* frozen_time = "2026-03-04 10:20:30";

    // Not the user's: no lpoptions of theirs, and caches (fontconfig's) land
    // apart from the directory where the PDFs are counted.
    temp_dir home;

    // How a message after F10 names the sheet: the program seeds its
    // generator from the low 16 bits of the clock, here stopped (in UTC).
    static std::string sheet_named()
    {
        std::tm tm{};
        strptime(frozen_time, "%Y-%m-%d %H:%M:%S", &tm);
        return ", sheet " + std::to_string(timegm(&tm) & 0xFFFF);
    }

    // The value of field 1 on the form, where the cursor rests at the start
    // and after every print job.
    static constexpr e2e::position field_1{6, 27};

    // Starts the program in `directory` with `env`, presses F10, has
    // `job_over` wait for the end of the job and ends the program with Esc.
    void press_f10(const std::string& directory, std::vector<std::pair<std::string, std::string>> env,
                   const std::function<bool(e2e::terminal_session&)>& job_over)
    {
        std::string asan = std::getenv("ASAN_OPTIONS") != nullptr ? std::getenv("ASAN_OPTIONS") : "";
        // The preloaded clock comes before the sanitizer runtime.
        if (!asan.empty())
            asan += ':';
        asan += "verify_asan_link_order=0";
        env.insert(env.end(), {{"LD_PRELOAD", FAKETIME_LIBRARY},
                               {"FAKETIME", frozen_time},
                               {"DONT_FAKE_MONOTONIC", "1"},
                               {"FONTCONFIG_FILE", test_support::fontconfig_for_a_stopped_clock()},
                               {"ASAN_OPTIONS", asan},
                               {"HOME", home.path()}});
        e2e::session_options options;
        options.argv = {"/bin/sh", "-c", "cd \"$1\" && exec \"$0\"", TALLORA_BINARY, directory};
        options.env = std::move(env);
        e2e::terminal_session t(options);
        ASSERT_TRUE(t.wait_for_cursor(field_1, 20s));
        t.press(static_cast<VTermKey>(VTERM_KEY_FUNCTION(10)));
        // An Esc that came while the job runs would stop the printing.
        ASSERT_TRUE(job_over(t)) << "the print job did not end";
        t.press(VTERM_KEY_ESCAPE);
        // Status 0 is the program's normal end on Esc; a sanitizer's report
        // would end it otherwise.
        EXPECT_EQ(e2e::describe_status(t.wait_for_exit(20s)), "exit 0");
    }

    // F10 in a run whose job ends with a message; answers the message.
    std::string message_after_f10(const std::string& directory,
                                  std::vector<std::pair<std::string, std::string>> env)
    {
        std::string message;
        const auto message_shown = [&](const e2e::terminal_session& s) {
            for (int row = 0; row < s.rows(); ++row) {
                const std::string text = s.row_text(row);
                for (const char* lead : {"Sent to", "Printed to", "Cannot print"}) {
                    const std::size_t start = text.find(lead);
                    if (start != std::string::npos) {
                        message = text.substr(start, text.find("  ", start) - start);
                        return true;
                    }
                }
            }
            return false;
        };
        press_f10(directory, std::move(env),
                  [&](e2e::terminal_session& t) { return t.wait_until(message_shown, 60s, "a message"); });
        return message;
    }

    // The bytes of F10 in a run that prints to a file. That job ends
    // silently; the program's key loop has taken over once a cursor key
    // moves the cursor (the job drops keys other than Esc).
    std::string reference_job()
    {
        const temp_dir run;
        const std::string file = run / "printer.prn";
        const auto key_loop_back = [](e2e::terminal_session& t) {
            const auto deadline = std::chrono::steady_clock::now() + 60s;
            for (int polls = 0; std::chrono::steady_clock::now() < deadline; ++polls) {
                if (polls % 20 == 0)
                    t.press(VTERM_KEY_DOWN);
                t.pump_for(50ms);
                if (t.cursor().row > field_1.row)
                    return true;
            }
            return false;
        };
        press_f10(run.path(), {{"TALLORA_PRINTER", file}, {"CUPS_SERVER", no_cups_server}}, key_loop_back);
        const std::string bytes = read_file(file);
        EXPECT_TRUE(bytes.ends_with("\f")) << "a whole job, with its answer key";
        return bytes;
    }
};

TEST_F(tallora_f10, goes_to_the_default_cups_printer)
{
    start_with_default_and_closed_queue();
    const std::string job = reference_job();

    const std::string message = message_after_f10(scratch.path(), {{"CUPS_SERVER", cupsd.socket()}});

    const cups_job_record sent = last_job_done();
    EXPECT_EQ(message, sent_message(default_queue, sent.id) + sheet_named());
    const std::string printed = pdf_text(read_file(cupsd.output(default_queue)));
    EXPECT_EQ(words_without_labels(printed), words_without_labels(pdf_text(rendered_pdf(job))));
    EXPECT_NE(printed.find("Tallora - sheet" + sheet_named().substr(7) + " - answer key"), std::string::npos)
        << printed;
    EXPECT_NE(printed.find(std::string("Answer key\n") + default_title), std::string::npos) << printed;
    EXPECT_TRUE(directory_entries(scratch.path()).empty());
}

TEST_F(tallora_f10, without_cups_gives_a_pdf_in_the_current_directory)
{
    const std::string job = reference_job();

    const std::string message = message_after_f10(scratch.path(), {{"CUPS_SERVER", no_cups_server}});

    EXPECT_EQ(message, "Printed to tallora-001.pdf" + sheet_named());
    EXPECT_EQ(directory_entries(scratch.path()), std::vector<std::string>{"tallora-001.pdf"});
    const std::string printed = pdf_text(read_file(scratch / "tallora-001.pdf"));
    EXPECT_EQ(words_without_labels(printed), words_without_labels(pdf_text(rendered_pdf(job))));
    EXPECT_NE(printed.find("Tallora - sheet" + sheet_named().substr(7) + " - page 1 of 1"), std::string::npos)
        << printed;
    EXPECT_NE(printed.find(std::string("\n") + default_title + "\n"), std::string::npos) << printed;
}

} // namespace
