// A run: the sheets of a recipe, job by job, to each kind of place, and what
// each job's result says.
#include "run/job_description.h"
#include "run/run.h"
#include "run/words.h"
#include "test_support/fake_ports.h"
#include "test_support/files.h"
#include "test_support/options.h"
#include "worksheet/answer_key.h"
#include "worksheet/worksheet_pages.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using outcome = printing::job_report::outcome;
using test_support::options_from;

// A file that is missing or cannot be opened reads as an empty string, which the tests below use
// to check that no keys were written beside an output. Binary mode keeps the printer's bytes
// untranslated.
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

// Three sheets of three pages each, shared by most of the tests below. The seed is fixed, so
// make_sheets gives the same sheets here as in the run under test.
const worksheet::recipe three{options_from("-322NNNN"), 1812433253, 3};

TEST(run_order, prints_every_sheet_in_order_and_tells_each_job_as_it_ends)
{
    test_support::temp_dir dir;
    printing::printer printer;
    worksheet::no_keyboard keyboard;
    std::vector<int> told;
    // The order pairs the recipe with a default layout, and the second argument pairs the printer
    // with its target. The callback receives each job's result, and here notes only its number.
    const run::run_report run =
        run::run_order({three, {}}, {printer, printing::choose_print_target((dir / "job.prn").c_str())},
                       keyboard, [&](const run::job_result& result) { told.push_back(result.job); });
    EXPECT_TRUE(run.ok());
    EXPECT_EQ(told, (std::vector<int>{1, 2, 3}));
    const std::vector<worksheet::sheet> sheets = worksheet::make_sheets(three);
    // The sizes must agree before the loop, which indexes run.jobs by the sheets' positions.
    ASSERT_EQ(run.jobs.size(), 3u);
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        EXPECT_EQ(run.jobs[i].seed, sheets[i].seed);
        EXPECT_EQ(run.jobs[i].jobs, 3);
        // A plain file as print target gets each job added to its end, so after three jobs it
        // holds the bytes of all the sheets in order, as checked below.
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
    // Counts the callbacks that find the output missing or still empty. It stays 0 only if the
    // file had its contents before any job was told.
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
    // The folder "missing" is never made, so the first job cannot open its file. One result out of
    // three jobs shows that the failure itself is reported and that the run goes no further.
    const run::run_report run = run::run_order(
        {three, {}}, {printer, printing::choose_print_target((dir / "missing/job.prn").c_str())}, keyboard);
    EXPECT_FALSE(run.ok());
    ASSERT_EQ(run.jobs.size(), 1u);
    EXPECT_EQ(run.jobs[0].report.what, outcome::failed);
}

// A sheet's two parts as they print alone: its pages are its bytes before
// its answer key.
struct sheet_parts {
    std::string pages;
    std::string key;
};

// Prints the key alone to learn its length, then cuts that many bytes from the end of the whole
// sheet: with 10 bytes in all and a key of 4, the pages are the first 6. The check that the sheet
// really ends with those bytes is what makes the cut valid.
sheet_parts parts_of(const worksheet::sheet& sheet)
{
    test_support::memory_printer key;
    worksheet::print_answer_key(sheet, key);
    const std::string whole = worksheet::sheet_bytes(sheet);
    EXPECT_EQ(whole.substr(whole.size() - key.bytes.size()), key.bytes);
    return {whole.substr(0, whole.size() - key.bytes.size()), key.bytes};
}

// On both sides of the paper a part with an odd number of sheets gets a
// blank one, so that the next starts on the front of a leaf.
std::string on_leaves(const std::string& part, bool duplex)
{
    // Each form feed counts as one printed side. A part with 3 gets a fourth, while parts with 2
    // or 0 stay as they are, and so does any part when duplex is off.
    const bool odd = std::count(part.begin(), part.end(), '\f') % 2 != 0;
    return part + (duplex && odd ? "\f" : "");
}

// One layout with the functions that build, from parts printed alone, the bytes the run should
// leave in its two files.
struct keys_case {
    const char* name;
    run::layout layout;
    // The raw output's bytes and the keys' output beside it, from the
    // sheets' parts, on_leaves as the layout asks.
    std::string (*output)(const std::vector<sheet_parts>&, bool duplex);
    // Gives an empty string where the layout makes no second file, which matches what read_file
    // returns for a missing one.
    std::string (*keys_output)(const std::vector<sheet_parts>&, bool duplex);
};

// Pads the pages and the key separately, so that the key too starts on a fresh leaf. Pages of 3
// sides and a key of 1 take 4 + 2 = 6 sides two-sided, not the 4 they would take if padded
// together.
std::string each_sheet_then_its_key(const std::vector<sheet_parts>& sheets, bool duplex)
{
    std::string bytes;
    for (const sheet_parts& sheet : sheets)
        bytes += on_leaves(sheet.pages, duplex) + on_leaves(sheet.key, duplex);
    return bytes;
}

std::string the_sheets(const std::vector<sheet_parts>& sheets, bool duplex)
{
    std::string bytes;
    for (const sheet_parts& sheet : sheets)
        bytes += on_leaves(sheet.pages, duplex);
    return bytes;
}

// Pads each key by itself, so every sheet's key can be handed out on its own leaf.
std::string the_keys(const std::vector<sheet_parts>& sheets, bool duplex)
{
    std::string bytes;
    for (const sheet_parts& sheet : sheets)
        bytes += on_leaves(sheet.key, duplex);
    return bytes;
}

std::string the_sheets_then_the_keys(const std::vector<sheet_parts>& sheets, bool duplex)
{
    return the_sheets(sheets, duplex) + the_keys(sheets, duplex);
}

std::string nothing(const std::vector<sheet_parts>&, bool) { return {}; }

// Each place for the keys appears one-sided and two-sided with the same functions, because the
// padding depends only on the duplex flag passed to them.
const keys_case keys_cases[] = {
    {"after", {true, run::keys_place::after, false, {}}, each_sheet_then_its_key, nothing},
    {"after, two-sided", {true, run::keys_place::after, true, {}}, each_sheet_then_its_key, nothing},
    {"end", {true, run::keys_place::end, false, {}}, the_sheets_then_the_keys, nothing},
    {"end, two-sided", {true, run::keys_place::end, true, {}}, the_sheets_then_the_keys, nothing},
    {"apart", {true, run::keys_place::apart, false, {}}, the_sheets, the_keys},
    {"apart, two-sided", {true, run::keys_place::apart, true, {}}, the_sheets, the_keys},
};

// A raw output holds each part exactly as it prints alone, in the order the
// layout asks; keys apart go to the output beside it. Sheets of one and of
// three pages, so that two-sided printing has odd and even parts.
TEST(run_order, a_raw_output_holds_each_part_where_the_layout_puts_it)
{
    const worksheet::recipe two_page{options_from("+222NNNN"), 5, 2};
    for (const worksheet::recipe& recipe : {three, two_page}) {
        // The parts are worked out once for each recipe, before the layouts are tried, since the
        // layout changes only their order and padding and not their bytes.
        std::vector<sheet_parts> sheets;
        for (const worksheet::sheet& sheet : worksheet::make_sheets(recipe))
            sheets.push_back(parts_of(sheet));
        for (const keys_case& c : keys_cases) {
            // A new folder for each case keeps a set-keys.prn left by one layout from being read
            // as the output of the next.
            test_support::temp_dir dir;
            printing::printer printer;
            worksheet::no_keyboard keyboard;
            // One flag for each job told, true when the job is a key alone. A key printed straight
            // after its sheet is part of that sheet's job and adds no entry.
            std::vector<bool> keys_told;
            const run::run_report run = run::run_order(
                {recipe, c.layout}, {printer, printing::choose_output_target(dir / "set.prn")}, keyboard,
                [&](const run::job_result& r) { keys_told.push_back(r.answer_key); });
            EXPECT_TRUE(run.ok()) << c.name;
            const std::string where = std::string(c.name) + ", " + std::to_string(recipe.count) + " sheets";
            // The comparison sits inside EXPECT_TRUE so that a failure prints the case's name and
            // not two whole print streams.
            EXPECT_TRUE(read_file(dir / "set.prn") == c.output(sheets, c.layout.duplex)) << where;
            EXPECT_TRUE(read_file(dir / "set-keys.prn") == c.keys_output(sheets, c.layout.duplex)) << where;
            // A key alone is a job of its own.
            const std::size_t keys_alone = c.layout.keys == run::keys_place::after ? 0 : sheets.size();
            // With three sheets, keys placed after give 3 jobs and no key flags, while keys at the
            // end or apart give 6 jobs, 3 of them flagged.
            EXPECT_EQ(keys_told.size(), sheets.size() + keys_alone) << where;
            EXPECT_EQ(std::count(keys_told.begin(), keys_told.end(), true),
                      static_cast<std::ptrdiff_t>(keys_alone))
                << where;
        }
    }
}

// Each job a PDF of its own: a key apart, or at the end, is a file named
// after its sheet's, whatever order they come in.
TEST(run_order, a_key_alone_in_a_folder_is_named_after_its_sheet)
{
    for (const run::keys_place keys : {run::keys_place::end, run::keys_place::apart}) {
        test_support::temp_dir dir;
        printing::printer printer;
        worksheet::no_keyboard keyboard;
        // The slash at the end makes the target a folder, where each job becomes a numbered PDF,
        // and not a single file that the jobs share.
        const run::run_report run =
            run::run_order({three, {true, keys, false, {}}},
                           {printer, printing::choose_print_target((dir.path() + "/").c_str())}, keyboard);
        ASSERT_TRUE(run.ok());
        // Each entry joins the file's name without its folder, a mark for a key, and the job
        // number, as in "tallora-001-keys.pdf key 1". One comparison then checks names, order and
        // numbering together.
        std::vector<std::string> places;
        for (const run::job_result& job : run.jobs)
            places.push_back(job.report.where.substr(job.report.where.find_last_of('/') + 1) +
                             (job.answer_key ? " key" : "") + " " + std::to_string(job.job));
        // Keys at the end follow all the sheets, while keys apart come right after their own
        // sheet. In both orders a key bears the job number of its sheet and not a number of its
        // own.
        const std::vector<std::string> expected =
            keys == run::keys_place::end
                ? std::vector<std::string>{"tallora-001.pdf 1",          "tallora-002.pdf 2",
                                           "tallora-003.pdf 3",          "tallora-001-keys.pdf key 1",
                                           "tallora-002-keys.pdf key 2", "tallora-003-keys.pdf key 3"}
                : std::vector<std::string>{"tallora-001.pdf 1", "tallora-001-keys.pdf key 1",
                                           "tallora-002.pdf 2", "tallora-002-keys.pdf key 2",
                                           "tallora-003.pdf 3", "tallora-003-keys.pdf key 3"};
        EXPECT_EQ(places, expected);
    }
}

// Esc on a sheet's pages leaves that sheet without a key, wherever the key
// would have gone.
TEST(run_order, a_sheet_stopped_by_esc_has_no_key)
{
    // Reports a key waiting at every poll and always reads Esc, whose ASCII code 0x1B is the low
    // byte here, so the sheet is stopped at the first look at the keyboard.
    struct esc_at_once final : worksheet::keyboard_port {
        bool key_waiting() override { return true; }
        std::uint16_t read_key() override { return 0x011B; }
    };
    for (const run::keys_place keys : {run::keys_place::end, run::keys_place::apart}) {
        test_support::temp_dir dir;
        printing::printer printer;
        esc_at_once keyboard;
        // A single sheet is ordered, so any second result could only be its key.
        const run::run_report run =
            run::run_order({{three.options, three.seed, 1}, {true, keys, false, {}}},
                           {printer, printing::choose_print_target((dir / "job.prn").c_str())}, keyboard);
        // This catches a key sent to some other place as a job of its own. The search of job.prn
        // below catches one printed into the sheet's own file.
        ASSERT_EQ(run.jobs.size(), 1u);
        EXPECT_EQ(run.jobs[0].end, worksheet::print_end::interrupted);
        EXPECT_EQ(read_file(dir / "job.prn").find("*** Answers ***"), std::string::npos);
    }
}

// The web page's PDF is the document -o FILE.pdf writes for the same order,
// and with the keys apart, the one beside it.
TEST(run_to_pdf, draws_what_an_output_pdf_holds)
{
    // Fixes the date both PDFs take, so that two documents made at different moments can be
    // compared byte for byte.
    test_support::scoped_env date("SOURCE_DATE_EPOCH", "1700000000");
    // The layouts cover the default, labels off, two-sided printing with the keys at the end and
    // apart, and a given title, since each of these can change what is drawn.
    for (const run::layout& layout : {run::layout{}, run::layout{false, run::keys_place::after, false, {}},
                                      run::layout{true, run::keys_place::end, true, {}},
                                      run::layout{true, run::keys_place::apart, true, {}},
                                      run::layout{true, run::keys_place::after, false, "Week 3"}}) {
        test_support::temp_dir dir;
        const run::order order{three, layout};
        printing::printer printer;
        worksheet::no_keyboard keyboard;
        ASSERT_TRUE(
            run::run_order(order, {printer, printing::choose_output_target(dir / "set.pdf")}, keyboard).ok());
        const bool apart = layout.keys == run::keys_place::apart;
        for (const run::pdf_file which : {run::pdf_file::sheets, run::pdf_file::keys}) {
            std::string pdf;
            std::string error;
            // The sink may be called many times, so it gathers the pieces in order. Returning 0
            // tells the writer that the piece was taken.
            const bool made = run::run_to_pdf(
                order,
                [&pdf](std::string_view bytes) {
                    pdf.append(bytes);
                    return 0;
                },
                error, which);
            const bool keys_file = which == run::pdf_file::keys;
            // The sheets can always be made, but the keys file exists only when the layout puts
            // the keys apart. Asking for it under any other layout must return false.
            ASSERT_EQ(made, !keys_file || apart) << error;
            if (made) {
                EXPECT_TRUE(pdf == read_file(dir / (keys_file ? "set-keys.pdf" : "set.pdf")))
                    << "labels " << layout.labels << ", keys " << static_cast<int>(layout.keys)
                    << ", keys file " << keys_file;
            }
        }
    }
}

// Each job's label names the sheet and its place, and carries the title the
// layout gives, or else the one that says what the sheet practises.
TEST(label_for, names_the_sheet_and_carries_the_title)
{
    const std::vector<worksheet::sheet> sheets = worksheet::make_sheets(three);
    const run::order made{three, {}};
    const run::order given{three, {true, run::keys_place::after, false, "Week 3"}};
    for (int job = 1; job <= 3; ++job) {
        // Job numbers start at 1 and the vector at 0, so job 3 is sheets[2].
        const worksheet::sheet& sheet = sheets[static_cast<std::size_t>(job - 1)];
        const auto label = run::label_for(made, sheet, job);
        ASSERT_TRUE(label.has_value());
        // The label holds the seed, the sheet's page count, the job's number, the total of 3 jobs
        // and the title, which for this order comes from job_title because the layout gives none.
        EXPECT_EQ(*label, (printing::sheet_label{sheet.seed, static_cast<int>(sheet.pages.size()), job, 3,
                                                 run::job_title(three.options)}));
        EXPECT_EQ(run::label_for(given, sheet, job)->title, "Week 3");
        // With labels turned off there is no label at all, even though the layout still gives a
        // title.
        EXPECT_FALSE(run::label_for({three, {false, run::keys_place::after, false, "Week 3"}}, sheet, job)
                         .has_value());
    }
}

TEST(run_to_pdf, a_sink_that_fails_fails_the_run)
{
    std::string error;
    // The sink answers with an errno value in place of 0, as a full disk would. The run must then
    // return false and leave some text in `error`.
    EXPECT_FALSE(run::run_to_pdf(
        {three, {}}, [](std::string_view) { return ENOSPC; }, error));
    EXPECT_FALSE(error.empty());
}

// One job's outcome with two wordings of the same sentence, the second for places where the reader
// must be told which sheet is meant.
struct described {
    printing::job_report report;
    worksheet::print_end end;
    const char* words; // lead + where + tail
    // Differs from `words` only when a job failed or was cancelled. The other outcomes read the
    // same in both.
    const char* naming_sheet;
};

// The rows also cover a stop by the user, which decides the words even though the bytes were
// delivered, and a failure with no place to name, where the sentence must still read well: "cannot
// print: bad font".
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
        // Job 1 of 1 with seed 7. The seed differs from the other two numbers, so a sentence that
        // named the sheet by its job number would fail.
        const run::outcome_words words = run::describe({1, 1, 7, d.report, d.end});
        EXPECT_EQ(words.lead + words.where + words.tail, d.words);
        // Only the lead has a second form. The place and the tail are shared by both sentences, so
        // a change to either shows up in both checks.
        EXPECT_EQ(words.lead_naming_sheet + words.where + words.tail, d.naming_sheet);
    }
}

} // namespace
