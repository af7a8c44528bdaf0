// The document information of every PDF Tallora writes, from the command
// line and from F10: a teacher who finds a sheet reads what it is from the
// Subject, and its Keywords are the command that prints the same job again.
#include "form/print_message.h"
#include "run_program.h"
#include "tallora_fixture.h"
#include "test_support/command.h"
#include "test_support/files.h"
#include "test_support/options.h"
#include "worksheet/sheet.h"

#include <cstdio>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using cli_test::run_request;
using cli_test::run_result;
using cli_test::run_tallora;
using cli_test::words;
using test_support::directory_entries;
using test_support::temp_dir;

// pdfinfo's fields of a PDF by name ("Title", "Keywords", "Pages", ...).
std::map<std::string, std::string> pdf_fields(const std::string& path)
{
    std::map<std::string, std::string> fields;
    std::istringstream lines(test_support::command_output("pdfinfo '" + path + "' 2>&1"));
    std::string text;
    while (std::getline(lines, text)) {
        const std::size_t colon = text.find(':');
        if (colon == std::string::npos)
            continue;
        const std::size_t value = text.find_first_not_of(' ', colon + 1);
        fields[text.substr(0, colon)] = value == std::string::npos ? "" : text.substr(value);
    }
    return fields;
}

// The labels of a PDF's pages, in order: its lines that begin "Tallora -".
std::vector<std::string> labels_of(const std::string& text)
{
    std::vector<std::string> labels;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t at = line.find("Tallora - ");
        if (at == std::string::npos)
            continue;
        const std::size_t end = line.find_last_not_of(' ');
        labels.push_back(line.substr(at, end + 1 - at));
    }
    return labels;
}

// The text of every sheet, as pdftotext lays it out.
std::string pdf_text(const std::string& path)
{
    return test_support::command_output("pdftotext -layout '" + path + "' - 2>&1");
}

// The raw bytes of the jobs a command makes ("tallora print ..."), run with
// -o - added.
std::string bytes_of_command(const std::string& command, const std::string& cwd)
{
    std::vector<std::string> args = words(command);
    if (args.size() < 2 || args[0] != "tallora" || args[1] != "print") {
        ADD_FAILURE() << "not a print command: " << command;
        return {};
    }
    args.erase(args.begin());
    args.insert(args.end(), {"-o", "-"});
    const run_result run = run_tallora({args, cwd});
    EXPECT_EQ(run.status, 0) << command << "\n" << run.err;
    return run.out;
}

void expect_tallora_document(const std::map<std::string, std::string>& fields)
{
    EXPECT_EQ(fields.count("Title") ? fields.at("Title") : "", "Tallora worksheets");
    EXPECT_EQ(fields.count("Creator") ? fields.at("Creator") : "", "Tallora " TALLORA_VERSION);
}

struct one_file {
    const char* name;
    const char* args; // after "print", without -o
    const char* file;
    const char* subject;
    const char* keywords; // null where the seed is the run's own
    int jobs;
};

const one_file one_file_cases[] = {
    {"division_three_jobs", "--seed 1812433253 --operation / --pages 3 --digits 4,2 --remainder n --count 3",
     "jobs.pdf", "Division, 3 pages, 4-digit by 2-digit, no remainders, 3 jobs",
     "tallora print --seed 1812433253 --operation / --pages 3 --digits 4,2 --remainder n --large y --count 3",
     3},
    // Multiplication is written x; a name in capitals is a PDF too.
    {"multiplication_upper_case_name", "--seed 4294967295 --operation * --digits 1,4 --large N --carry n",
     "JOBS.PDF", "Multiplication, 1 page, 1-digit by 4-digit",
     "tallora print --seed 4294967295 --operation x --pages 1 --digits 1,4 --large n", 1},
    {"subtraction_with_the_run_s_own_seed", "--operation - --borrow N --pages 9 --count 2", "jobs.pdf",
     "Subtraction, 9 pages, 2-digit by 2-digit, no borrowing, 2 jobs", nullptr, 2},
};

void PrintTo(const one_file& c, std::ostream* out) { *out << c.name; }

class pdf_of_all_jobs : public ::testing::TestWithParam<one_file> {};

TEST_P(pdf_of_all_jobs, says_what_it_holds_and_how_to_make_it_again)
{
    const one_file& c = GetParam();
    temp_dir dir;
    const run_result run = run_tallora({words(std::string("print ") + c.args + " -o " + c.file), dir.path()});
    ASSERT_EQ(run.status, 0) << run.err;
    const auto fields = pdf_fields(dir / c.file);
    expect_tallora_document(fields);
    EXPECT_EQ(fields.count("Subject") ? fields.at("Subject") : "", c.subject);
    const std::string keywords = fields.count("Keywords") ? fields.at("Keywords") : "";
    if (c.keywords != nullptr) {
        EXPECT_EQ(keywords, c.keywords);
    }

    // The reprint: the Keywords command makes the same sheets, and its seed
    // is the one the first job line showed.
    std::vector<std::string> again = words(keywords);
    ASSERT_GE(again.size(), 2u) << keywords;
    again.erase(again.begin());
    again.insert(again.end(), {"-o", "again.pdf"});
    const run_result reprint = run_tallora({again, dir.path()});
    ASSERT_EQ(reprint.status, 0) << reprint.err;
    EXPECT_EQ(pdf_text(dir / "again.pdf"), pdf_text(dir / c.file)) << keywords;
    const std::size_t seed_at = run.err.find("(seed ") + 6;
    const std::string seed = run.err.substr(seed_at, run.err.find(')', seed_at) - seed_at);
    EXPECT_EQ(keywords.find("tallora print --seed " + seed + " "), 0u) << keywords << "\n" << run.err;

    // Every job's sheets: the PDF has `jobs` times the sheets of one job.
    const run_result one =
        run_tallora({words(std::string("print ") + c.args + " --count 1 -o one.pdf"), dir.path()});
    ASSERT_EQ(one.status, 0) << one.err;
    EXPECT_EQ(std::stoi(fields.at("Pages")), c.jobs * std::stoi(pdf_fields(dir / "one.pdf").at("Pages")));
}

INSTANTIATE_TEST_SUITE_P(runs, pdf_of_all_jobs, ::testing::ValuesIn(one_file_cases),
                         cli_test::case_name<one_file>);

// Numbered PDFs, one per job: each one's Keywords makes that job alone.
TEST(pdf_info, each_numbered_pdf_makes_its_own_job_again)
{
    temp_dir dir;
    const std::string args = "--seed 2024 --operation + --carry n --pages 2";
    const run_result run =
        run_tallora({words("print " + args + " --count 2 --printer " + dir.path()), dir.path()});
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(directory_entries(dir.path()),
              (std::vector<std::string>{"tallora-001.pdf", "tallora-002.pdf"}));
    std::string reprinted;
    for (const char* file : {"tallora-001.pdf", "tallora-002.pdf"}) {
        const auto fields = pdf_fields(dir / file);
        expect_tallora_document(fields);
        EXPECT_EQ(fields.at("Subject"), "Addition, 2 pages, 2-digit by 2-digit, no carries") << file;
        reprinted += bytes_of_command(fields.at("Keywords"), dir.path());
    }
    EXPECT_TRUE(reprinted == bytes_of_command("tallora print " + args + " --count 2", dir.path()));
}

// F10 writes its PDFs with the same information; the seed in the second
// job's Keywords is where the generator stood after the first.
TEST(pdf_info, pdfs_from_the_form_make_their_jobs_again)
{
    using namespace tallora_e2e;
    temp_dir dir;
    start_options options;
    options.args = {"--seed", "3000000000"};
    options.env = {{"TALLORA_PRINTER", dir.path()}, {"CUPS_SERVER", "/nonexistent/tallora-test/cups.sock"}};
    auto t = start_tallora(options);
    ASSERT_TRUE(wait_for_form(*t));
    for (char c : std::string("-312nn"))
        press(*t, ch(static_cast<unsigned char>(c)));
    ASSERT_TRUE(t->wait_until([](const e2e::terminal_session& s) { return values(s) == "-312YNYN"; }));
    const std::vector<worksheet::sheet> sheets =
        worksheet::make_sheets({test_support::options_from("-312YNYN"), 3000000000u, 2});
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        const std::string file = dir / ("tallora-00" + std::to_string(i + 1) + ".pdf");
        press(*t, k_end);
        ASSERT_TRUE(t->wait_for_cursor(field_cursor(8)));
        press(*t, k_f10);
        const std::string message =
            form::print_job_message({printing::job_report::outcome::saved, file, 0, {}}, sheets[i].seed);
        ASSERT_TRUE(t->wait_until([&](const e2e::terminal_session& s) { return message_shown(s, message); }));
    }
    press(*t, k_esc);
    t->wait_for_exit();

    const auto first = pdf_fields(dir / "tallora-001.pdf");
    const auto second = pdf_fields(dir / "tallora-002.pdf");
    expect_tallora_document(first);
    expect_tallora_document(second);
    EXPECT_EQ(first.at("Subject"), "Subtraction, 3 pages, 1-digit by 2-digit, no borrowing");
    EXPECT_EQ(first.at("Keywords"),
              "tallora print --seed 3000000000 --operation - --pages 3 --digits 1,2 --borrow n --large n");
    temp_dir scratch;
    EXPECT_TRUE(bytes_of_command(first.at("Keywords"), scratch.path()) +
                    bytes_of_command(second.at("Keywords"), scratch.path()) ==
                bytes_of_command(first.at("Keywords") + " --count 2", scratch.path()));
    // Each page names its sheet; a sheet alone names no place in a batch.
    EXPECT_EQ(
        labels_of(pdf_text(dir / "tallora-002.pdf")),
        (std::vector<std::string>{"Tallora - sheet " + std::to_string(sheets[1].seed) + " - page 1 of 3",
                                  "Tallora - sheet " + std::to_string(sheets[1].seed) + " - page 2 of 3",
                                  "Tallora - sheet " + std::to_string(sheets[1].seed) + " - page 3 of 3",
                                  "Tallora - sheet " + std::to_string(sheets[1].seed) + " - answer key"}));
}

// Every page of a batch carries a label: the sheet's seed, the page or the
// answer key, and the sheet's place in the batch, so that sheets and keys
// shuffled together sort back; the key's label names its sheet's seed.
// --no-label leaves them out, and the sheets themselves are the same.
TEST(pdf_info, every_page_of_a_batch_names_its_sheet_and_its_place)
{
    temp_dir dir;
    const run_result run =
        run_tallora({words("print --seed 77 --pages 2 --count 3 -o batch.pdf"), dir.path()});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<worksheet::sheet> sheets =
        worksheet::make_sheets({test_support::options_from("+222YYYY"), 77, 3});
    std::vector<std::string> expected;
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        const std::string sheet = "Tallora - sheet " + std::to_string(sheets[i].seed) + " - ";
        const std::string place = " - " + std::to_string(i + 1) + " of 3";
        expected.push_back(sheet + "page 1 of 2" + place);
        expected.push_back(sheet + "page 2 of 2" + place);
        expected.push_back(sheet + "answer key" + place);
    }
    const std::string labelled = pdf_text(dir / "batch.pdf");
    EXPECT_EQ(labels_of(labelled), expected);

    ASSERT_EQ(
        run_tallora({words("print --seed 77 --pages 2 --count 3 --no-label -o bare.pdf"), dir.path()}).status,
        0);
    const std::string bare = pdf_text(dir / "bare.pdf");
    EXPECT_EQ(labels_of(bare), std::vector<std::string>{});
    EXPECT_EQ(bare.find("Tallora"), std::string::npos);
}

} // namespace
