// A class set from `tallora print`: where the answer keys go (--keys) and
// two-sided printing (--duplex), read back from the PDFs with pdftotext and
// pdfinfo, and from the raw bytes.
#include "form/print_message.h"
#include "run_program.h"
#include "tallora_fixture.h"
#include "test_support/command.h"
#include "test_support/fake_ports.h"
#include "test_support/files.h"
#include "test_support/options.h"
#include "worksheet/answer_key.h"
#include "worksheet/sheet.h"
#include "worksheet/worksheet_pages.h"

#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using cli_test::run_result;
using cli_test::run_tallora;
using cli_test::words;
using test_support::temp_dir;

// The text of each page of a PDF, in order, as pdftotext lays it out.
std::vector<std::string> pages_of(const std::string& path)
{
    const std::string text = test_support::command_output("pdftotext -layout '" + path + "' - 2>&1");
    std::vector<std::string> pages;
    std::size_t start = 0;
    for (std::size_t feed = text.find('\f'); feed != std::string::npos; feed = text.find('\f', start)) {
        pages.push_back(text.substr(start, feed - start));
        start = feed + 1;
    }
    return pages;
}

// A page's label ("Tallora - sheet 7 - answer key - 2 of 3"), empty for none.
std::string label_of(const std::string& page)
{
    const std::size_t at = page.find("Tallora - ");
    if (at == std::string::npos)
        return {};
    const std::size_t end = page.find_first_of("\n", at);
    std::string label = page.substr(at, end == std::string::npos ? std::string::npos : end - at);
    return label.substr(0, label.find_last_not_of(' ') + 1);
}

bool blank(const std::string& page) { return page.find_first_not_of(" \n") == std::string::npos; }

std::string pdf_field(const std::string& path, const std::string& field)
{
    std::istringstream lines(test_support::command_output("pdfinfo '" + path + "' 2>&1"));
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(field + ":", 0) == 0)
            return line.substr(line.find_first_not_of(' ', field.size() + 1));
    return {};
}

// The labels the pages of the sheets of `recipe` carry: each sheet's pages,
// then, when `keys`, each sheet's answer key; in the run's order.
std::vector<std::string> labels_of_sheets(const worksheet::recipe& recipe, bool pages, bool keys)
{
    const std::vector<worksheet::sheet> sheets = worksheet::make_sheets(recipe);
    const int page_count = static_cast<int>(sheets.front().pages.size());
    std::vector<std::string> labels;
    const auto of = [&](std::size_t i, const std::string& what) {
        return "Tallora - sheet " + std::to_string(sheets[i].seed) + " - " + what + " - " +
               std::to_string(i + 1) + " of " + std::to_string(sheets.size());
    };
    for (std::size_t i = 0; pages && i < sheets.size(); ++i)
        for (int page = 1; page <= page_count; ++page)
            labels.push_back(of(i, "page " + std::to_string(page) + " of " + std::to_string(page_count)));
    for (std::size_t i = 0; keys && i < sheets.size(); ++i)
        labels.push_back(of(i, "answer key"));
    return labels;
}

std::vector<std::string> labels_in(const std::vector<std::string>& pages)
{
    std::vector<std::string> labels;
    for (const std::string& page : pages)
        labels.push_back(label_of(page));
    return labels;
}

const worksheet::recipe three_sheets{test_support::options_from("+122YYYY"), 1812433253, 3};

// --keys end: pages 1-3 the sheets in order, 4-6 their keys in the same
// order, each key's label naming its sheet; apart: the same pages in two
// files, each message saying what it wrote.
TEST(class_set, keys_at_the_end_and_apart)
{
    temp_dir dir;
    const run_result end =
        run_tallora({words("print --seed 1812433253 --count 3 --keys end -o set.pdf"), dir.path()});
    ASSERT_EQ(end.status, 0) << end.err;
    const std::vector<std::string> pages = pages_of(dir / "set.pdf");
    ASSERT_EQ(pages.size(), 6u);
    EXPECT_EQ(labels_in(pages), labels_of_sheets(three_sheets, true, true));
    for (std::size_t i = 0; i < pages.size(); ++i)
        EXPECT_EQ(pages[i].find("*** Answers ***") != std::string::npos, i >= 3) << "page " << i + 1;

    const run_result apart =
        run_tallora({words("print --seed 1812433253 --count 3 --keys apart -o class.pdf"), dir.path()});
    ASSERT_EQ(apart.status, 0) << apart.err;
    const std::vector<std::string> sheets = pages_of(dir / "class.pdf");
    const std::vector<std::string> keys = pages_of(dir / "class-keys.pdf");
    EXPECT_EQ(labels_in(sheets), labels_of_sheets(three_sheets, true, false));
    EXPECT_EQ(labels_in(keys), labels_of_sheets(three_sheets, false, true));
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(sheets[i], pages[i]) << "sheet " << i + 1;
        EXPECT_EQ(keys[i], pages[3 + i]) << "key " << i + 1;
    }
    EXPECT_EQ(pdf_field(dir / "class.pdf", "Title"), "Tallora worksheets");
    EXPECT_EQ(pdf_field(dir / "class-keys.pdf", "Title"), "Tallora answer keys");
    const std::vector<worksheet::sheet> made = worksheet::make_sheets(three_sheets);
    EXPECT_NE(apart.err.find("tallora: job 2 of 3 printed to class.pdf (a PDF) (seed " +
                             std::to_string(made[1].seed) + ")\n"),
              std::string::npos)
        << apart.err;
    EXPECT_NE(apart.err.find("tallora: answer key 2 of 3 printed to class-keys.pdf (a PDF) (seed " +
                             std::to_string(made[1].seed) + ")\n"),
              std::string::npos)
        << apart.err;
}

// --duplex with three-page sheets: every sheet and every key starts on an
// odd page, and the page before each is blank where it has to be.
TEST(class_set, two_sided_every_sheet_and_key_starts_on_a_front)
{
    for (const char* keys : {"after", "end"}) {
        temp_dir dir;
        const run_result run =
            run_tallora({words(std::string("print --seed 99 --pages 3 --count 3 --duplex --keys ") + keys +
                               " -o set.pdf"),
                         dir.path()});
        ASSERT_EQ(run.status, 0) << run.err;
        const std::vector<std::string> pages = pages_of(dir / "set.pdf");
        // Three pages and a blank, and a key and a blank, for each sheet.
        ASSERT_EQ(pages.size(), 18u) << keys;
        std::vector<std::string> starts;
        for (std::size_t i = 0; i < pages.size(); ++i) {
            const std::string label = label_of(pages[i]);
            const bool first =
                label.find("page 1 of") != std::string::npos || label.find("answer key") != std::string::npos;
            if (first) {
                EXPECT_EQ(i % 2, 0u) << keys << ": " << label << " on page " << i + 1;
                starts.push_back(label);
            }
            if (i % 2 == 1 && !first && label.find("page 2 of") == std::string::npos) {
                EXPECT_TRUE(blank(pages[i])) << keys << ": page " << i + 1 << "\n" << pages[i];
            }
        }
        EXPECT_EQ(starts.size(), 6u) << keys;
    }
}

// A raw output holds each sheet's bytes, then each key's, as each would
// print alone: the pages part is the sheet's bytes before its key.
TEST(class_set, raw_output_holds_the_sheets_then_the_keys)
{
    temp_dir dir;
    const run_result run =
        run_tallora({words("print --seed 1812433253 --count 3 --large y --keys end -o set.prn"), dir.path()});
    ASSERT_EQ(run.status, 0) << run.err;
    std::string sheets;
    std::string keys;
    for (const worksheet::sheet& sheet : worksheet::make_sheets(three_sheets)) {
        test_support::memory_printer key;
        worksheet::print_answer_key(sheet, key);
        const std::string whole = worksheet::sheet_bytes(sheet);
        ASSERT_EQ(whole.substr(whole.size() - key.bytes.size()), key.bytes);
        sheets += whole.substr(0, whole.size() - key.bytes.size());
        keys += key.bytes;
    }
    EXPECT_TRUE(test_support::read_file(dir / "set.prn") == sheets + keys);
    EXPECT_NE(run.err.find("printed to set.prn (printer bytes: name it .pdf for a PDF) (seed "),
              std::string::npos)
        << run.err;
}

// The Keywords say the layout too, and make the same set again.
TEST(class_set, keywords_make_the_same_set_again)
{
    temp_dir dir;
    ASSERT_EQ(
        run_tallora({words("print --seed 5 --count 2 --keys end --duplex -o set.pdf"), dir.path()}).status,
        0);
    const std::string command = pdf_field(dir / "set.pdf", "Keywords");
    EXPECT_EQ(command, "tallora print --seed 5 --operation + --pages 1 --digits 2,2 --carry y --large y "
                       "--count 2 --keys end "
                       "--duplex");
    std::vector<std::string> again = words(command);
    again.erase(again.begin());
    again.insert(again.end(), {"-o", "again.pdf"});
    ASSERT_EQ(run_tallora({again, dir.path()}).status, 0);
    EXPECT_EQ(pages_of(dir / "again.pdf"), pages_of(dir / "set.pdf"));
}

// The form's preset: F10 prints its sheet with the key apart, two jobs in
// the folder named as a pair, and says where the sheet went; two-sided,
// the one-page sheet and its key each get a blank back.
TEST(class_set, the_forms_f10_prints_the_key_apart_when_the_preset_says_so)
{
    using namespace tallora_e2e;
    temp_dir dir;
    start_options options;
    options.args = {"--seed", "3000000000", "--keys", "apart", "--duplex"};
    options.env = {{"TALLORA_PRINTER", dir.path()}, {"CUPS_SERVER", "/nonexistent/tallora-test/cups.sock"}};
    auto t = start_tallora(options);
    ASSERT_TRUE(wait_for_form(*t));
    press(*t, k_f10);
    const worksheet::sheet sheet =
        worksheet::make_sheets({test_support::options_from("+122YYYY"), 3000000000u, 1})[0];
    const std::string message = form::print_job_message(
        {printing::job_report::outcome::saved, dir / "tallora-001.pdf", 0, {}}, sheet.seed);
    ASSERT_TRUE(t->wait_until([&](const e2e::terminal_session& s) { return message_shown(s, message); }));
    press(*t, k_esc);
    t->wait_for_exit();
    EXPECT_EQ(test_support::directory_entries(dir.path()),
              (std::vector<std::string>{"tallora-001-keys.pdf", "tallora-001.pdf"}));
    const std::vector<std::string> pages = pages_of(dir / "tallora-001.pdf");
    const std::vector<std::string> key = pages_of(dir / "tallora-001-keys.pdf");
    ASSERT_EQ(pages.size(), 2u);
    ASSERT_EQ(key.size(), 2u);
    EXPECT_EQ(label_of(pages[0]), "Tallora - sheet " + std::to_string(sheet.seed) + " - page 1 of 1");
    EXPECT_EQ(label_of(key[0]), "Tallora - sheet " + std::to_string(sheet.seed) + " - answer key");
    EXPECT_TRUE(blank(pages[1]));
    EXPECT_TRUE(blank(key[1]));
    EXPECT_EQ(pdf_field(dir / "tallora-001-keys.pdf", "Title"), "Tallora answer keys");
}

} // namespace
