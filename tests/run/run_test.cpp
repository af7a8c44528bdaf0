// A run: the sheets of a recipe, job by job, to each kind of place, and what
// each job's result says.
#include "run/job_description.h"
#include "run/run.h"
#include "run/words.h"
#include "test_support/files.h"
#include "test_support/options.h"
#include "worksheet/worksheet_pages.h"

#include <cerrno>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using outcome = printing::job_report::outcome;
using test_support::options_from;

std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The bytes the recipe's sheets print, one after another.
std::string bytes_of(const worksheet::recipe& recipe)
{
    std::string bytes;
    for (const worksheet::sheet& sheet : worksheet::make_sheets(recipe))
        bytes += worksheet::sheet_bytes(sheet);
    return bytes;
}

const worksheet::recipe three{options_from("-322NNNN"), 1812433253, 3};

TEST(run_order, prints_every_sheet_in_order_and_tells_each_job_as_it_ends)
{
    test_support::temp_dir dir;
    printing::printer printer;
    worksheet::no_keyboard keyboard;
    std::vector<int> told;
    const run::run_report run =
        run::run_order({three, {}}, {printer, printing::choose_print_target((dir / "job.prn").c_str())},
                       keyboard, [&](const run::job_result& result) { told.push_back(result.job); });
    EXPECT_TRUE(run.ok());
    EXPECT_EQ(told, (std::vector<int>{1, 2, 3}));
    const std::vector<worksheet::sheet> sheets = worksheet::make_sheets(three);
    ASSERT_EQ(run.jobs.size(), 3u);
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        EXPECT_EQ(run.jobs[i].seed, sheets[i].seed);
        EXPECT_EQ(run.jobs[i].jobs, 3);
        EXPECT_EQ(run.jobs[i].report.what, outcome::appended);
    }
    EXPECT_EQ(read_file(dir / "job.prn"), bytes_of(three));
}

// An output is whole only at the end of the run: every job is told then,
// with the output's own report.
TEST(run_order, jobs_in_an_output_are_told_once_it_is_whole)
{
    test_support::temp_dir dir;
    printing::printer printer;
    worksheet::no_keyboard keyboard;
    int told_before_end = 0;
    const run::run_report run = run::run_order(
        {three, {}}, {printer, printing::choose_output_target(dir / "set.prn")}, keyboard,
        [&](const run::job_result&) { told_before_end += read_file(dir / "set.prn").empty() ? 1 : 0; });
    EXPECT_TRUE(run.ok());
    EXPECT_EQ(told_before_end, 0);
    ASSERT_EQ(run.jobs.size(), 3u);
    for (const run::job_result& job : run.jobs)
        EXPECT_EQ(job.report.what, outcome::saved) << job.job;
    EXPECT_EQ(read_file(dir / "set.prn"), bytes_of(three));
}

TEST(run_order, stops_at_the_first_job_that_fails)
{
    test_support::temp_dir dir;
    printing::printer printer;
    worksheet::no_keyboard keyboard;
    const run::run_report run = run::run_order(
        {three, {}}, {printer, printing::choose_print_target((dir / "missing/job.prn").c_str())}, keyboard);
    EXPECT_FALSE(run.ok());
    ASSERT_EQ(run.jobs.size(), 1u);
    EXPECT_EQ(run.jobs[0].report.what, outcome::failed);
}

// The web page's PDF is the document -o FILE.pdf writes for the same order.
TEST(run_to_pdf, draws_what_an_output_pdf_holds)
{
    test_support::temp_dir dir;
    test_support::scoped_env date("SOURCE_DATE_EPOCH", "1700000000");
    for (const run::layout& layout :
         {run::layout{true, {}}, run::layout{false, {}}, run::layout{true, "Week 3"}}) {
        const run::order order{three, layout};
        printing::printer printer;
        worksheet::no_keyboard keyboard;
        ASSERT_TRUE(
            run::run_order(order, {printer, printing::choose_output_target(dir / "set.pdf")}, keyboard).ok());
        std::string pdf;
        std::string error;
        ASSERT_TRUE(run::run_to_pdf(
            order,
            [&pdf](std::string_view bytes) {
                pdf.append(bytes);
                return 0;
            },
            error))
            << error;
        EXPECT_EQ(pdf, read_file(dir / "set.pdf"))
            << "labels " << layout.labels << ", title " << layout.title;
    }
}

// Each job's label names the sheet and its place, and carries the title the
// layout gives, or else the one that says what the sheet practises.
TEST(label_for, names_the_sheet_and_carries_the_title)
{
    const std::vector<worksheet::sheet> sheets = worksheet::make_sheets(three);
    const run::order made{three, {true, {}}};
    const run::order given{three, {true, "Week 3"}};
    for (int job = 1; job <= 3; ++job) {
        const worksheet::sheet& sheet = sheets[static_cast<std::size_t>(job - 1)];
        const auto label = run::label_for(made, sheet, job);
        ASSERT_TRUE(label.has_value());
        EXPECT_EQ(*label, (printing::sheet_label{sheet.seed, static_cast<int>(sheet.pages.size()), job, 3,
                                                 run::job_title(three.options)}));
        EXPECT_EQ(run::label_for(given, sheet, job)->title, "Week 3");
        EXPECT_FALSE(run::label_for({three, {false, "Week 3"}}, sheet, job).has_value());
    }
}

TEST(run_to_pdf, a_sink_that_fails_fails_the_run)
{
    std::string error;
    EXPECT_FALSE(run::run_to_pdf(
        {three, {}}, [](std::string_view) { return ENOSPC; }, error));
    EXPECT_FALSE(error.empty());
}

struct described {
    printing::job_report report;
    worksheet::print_end end;
    const char* words; // lead + where + tail
    const char* naming_sheet;
};

const described descriptions[] = {
    {{outcome::saved, "a.pdf", 0, {}},
     worksheet::print_end::complete,
     "printed to a.pdf",
     "printed to a.pdf"},
    {{outcome::delivered, "/dev/lp0", 0, {}},
     worksheet::print_end::interrupted,
     "printing stopped, no answer key: /dev/lp0",
     "printing stopped, no answer key: /dev/lp0"},
    {{outcome::queued, "Laser", 42, {}},
     worksheet::print_end::complete,
     "sent to printer Laser as job 42",
     "sent to printer Laser as job 42"},
    {{outcome::failed, "x.prn", 0, "No space left on device"},
     worksheet::print_end::complete,
     "cannot print to x.prn: No space left on device",
     "cannot print sheet 7 to x.prn: No space left on device"},
    {{outcome::failed, "", 0, "bad font"},
     worksheet::print_end::complete,
     "cannot print: bad font",
     "cannot print sheet 7: bad font"},
    {{outcome::cancelled, "fifo", 0, "not ready"},
     worksheet::print_end::complete,
     "printing to fifo cancelled: not ready",
     "printing sheet 7 to fifo cancelled: not ready"},
};

TEST(describe, says_each_outcome_in_words)
{
    for (const described& d : descriptions) {
        const run::outcome_words words = run::describe({1, 1, 7, d.report, d.end});
        EXPECT_EQ(words.lead + words.where + words.tail, d.words);
        EXPECT_EQ(words.lead_naming_sheet + words.where + words.tail, d.naming_sheet);
    }
}

} // namespace
