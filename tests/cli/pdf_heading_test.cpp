// What a PDF page carries besides the printer's characters, read back as a
// reader of the PDF sees it: the name line and the title above the problems
// of every worksheet page, "Answer key" and the title above the key, and the
// label below; their size; that they fit every paper without touching the
// printed lines; --title, and --no-label for the bare sheet.
#include "run_program.h"
#include "test_support/command.h"
#include "test_support/files.h"

#include <algorithm>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using cli_test::run_result;
using cli_test::run_tallora;
using cli_test::words;
using test_support::temp_dir;

constexpr const char* subtraction = "--seed 9 --operation - --borrow n --digits 3,2 --pages 2";
constexpr const char* subtraction_title = "Subtraction, 3-digit by 2-digit, no borrowing";
constexpr double printable_margin_pt = 18;

// The text of each page, as pdftotext lays it out, without leading blanks.
std::vector<std::vector<std::string>> page_lines(const std::string& pdf)
{
    const std::string text = test_support::command_output("pdftotext -layout '" + pdf + "' - 2>&1");
    std::vector<std::vector<std::string>> pages(1);
    for (const char c : text) {
        if (c == '\f') {
            pages.emplace_back();
            continue;
        }
        std::vector<std::string>& lines = pages.back();
        if (c == '\n' || lines.empty())
            lines.emplace_back();
        if (c != '\n')
            lines.back() += c;
    }
    pages.pop_back(); // after the last form feed
    for (auto& lines : pages) {
        for (std::string& line : lines) {
            line.erase(0, line.find_first_not_of(' '));
            line.erase(line.find_last_not_of(' ') + 1);
        }
        std::erase(lines, std::string());
    }
    return pages;
}

struct word {
    std::string text;
    double x_min, y_min, x_max, y_max;
};

struct line {
    std::string text; // its words joined by blanks
    std::vector<word> words;
};

struct page {
    double width = 0, height = 0;
    std::vector<line> lines;
};

// The number in the attribute `name` of the tag that starts at `at`.
double attribute(const std::string& html, std::size_t at, const std::string& name)
{
    const std::size_t start = html.find(" " + name + "=\"", at) + name.size() + 3;
    return std::stod(html.substr(start, html.find('"', start) - start));
}

// The pages, lines and words of `pdftotext -bbox-layout`. Read tag by tag
// rather than with std::regex, which takes seconds a page in the sanitizer
// build.
std::vector<page> layout_of(const std::string& pdf)
{
    const std::string html =
        test_support::command_output("pdftotext -bbox-layout '" + pdf + "' - 2>/dev/null");
    std::vector<page> pages;
    for (std::size_t at = html.find('<'); at != std::string::npos; at = html.find('<', at + 1)) {
        if (html.compare(at, 6, "<page ") == 0) {
            pages.push_back({attribute(html, at, "width"), attribute(html, at, "height"), {}});
        } else if (html.compare(at, 6, "<line ") == 0) {
            pages.back().lines.emplace_back();
        } else if (html.compare(at, 6, "<word ") == 0) {
            const std::size_t text_at = html.find('>', at) + 1;
            const std::string text = html.substr(text_at, html.find('<', text_at) - text_at);
            line& l = pages.back().lines.back();
            l.words.push_back({text, attribute(html, at, "xMin"), attribute(html, at, "yMin"),
                               attribute(html, at, "xMax"), attribute(html, at, "yMax")});
            l.text += (l.text.empty() ? "" : " ") + text;
        }
    }
    return pages;
}

// pdftotext's box of a word reaches 0.928 of the font's size above the
// baseline and 0.236 below (DejaVu Sans Mono's ascent and descent).
double size_of(const word& w) { return (w.y_max - w.y_min) / (0.928 + 0.236); }

bool overlap(const word& a, const word& b)
{
    return a.x_min < b.x_max && b.x_min < a.x_max && a.y_min < b.y_max && b.y_min < a.y_max;
}

run_result print(const std::string& args, const temp_dir& dir,
                 std::vector<std::pair<std::string, std::string>> env = {})
{
    cli_test::run_request request(words("print " + args), dir.path());
    request.env = std::move(env);
    return run_tallora(request);
}

struct heading_case {
    const char* name;
    std::vector<std::string> args; // after "print", before -o
    const char* title;             // null: no heading at all
};

const heading_case heading_cases[] = {
    {"made_from_the_recipe", words(subtraction), subtraction_title},
    {"given", {"--seed", "9", "--pages", "2", "--title", "Times tables, week 3"}, "Times tables, week 3"},
    {"greek_and_cyrillic",
     {"--seed", "9", "--pages", "2", "--title", "Αριθμητική για την Τρίτη — Сложение, урок 5"},
     "Αριθμητική για την Τρίτη — Сложение, урок 5"},
    {"bare", {"--seed", "9", "--pages", "2", "--title", "Never shown", "--no-label"}, nullptr},
};

void PrintTo(const heading_case& c, std::ostream* out) { *out << c.name; }

class pdf_heading : public ::testing::TestWithParam<heading_case> {};

// Two jobs of two pages: six pages, a key after each job's pages.
TEST_P(pdf_heading, stands_above_every_page_of_every_job)
{
    const heading_case& c = GetParam();
    temp_dir dir;
    std::vector<std::string> args = {"print"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.insert(args.end(), {"--count", "2", "-o", "run.pdf"});
    const run_result run = run_tallora({args, dir.path()});
    ASSERT_EQ(run.status, 0) << run.err;
    const auto pages = page_lines(dir / "run.pdf");
    ASSERT_EQ(pages.size(), 6u);
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const std::vector<std::string>& lines = pages[i];
        ASSERT_GE(lines.size(), 3u) << i;
        const bool key = i % 3 == 2;
        if (c.title == nullptr) {
            for (const std::string& l : lines) {
                EXPECT_FALSE(l.starts_with("Name") || l.starts_with("Answer key") ||
                             l.find("Tallora") != std::string::npos || l.find("Never") != std::string::npos)
                    << "page " << i << ": " << l;
            }
            continue;
        }
        if (key) {
            EXPECT_EQ(lines[0], "Answer key") << "page " << i;
        } else {
            EXPECT_TRUE(std::regex_match(lines[0], std::regex("Name _{10,} +Date _{6,}"))) << lines[0];
        }
        EXPECT_EQ(lines[1], c.title) << "page " << i;
        EXPECT_TRUE(lines.back().starts_with("Tallora - sheet ")) << lines.back();
    }
}

INSTANTIATE_TEST_SUITE_P(titles, pdf_heading, ::testing::ValuesIn(heading_cases),
                         cli_test::case_name<heading_case>);

// The Greek and Cyrillic letters are drawn with the embedded DejaVu face,
// not left to the reader to find a font for.
TEST(pdf_heading_font, is_embedded_dejavu)
{
    temp_dir dir;
    ASSERT_EQ(
        run_tallora({{"print", "--seed", "1", "--title", "Ελληνικά и русский", "-o", "t.pdf"}, dir.path()})
            .status,
        0);
    const std::string fonts = test_support::command_output("pdffonts '" + dir / "t.pdf" + "'");
    EXPECT_TRUE(
        std::regex_search(fonts, std::regex(R"(\+DejaVuSansMono +CID TrueType +Identity-H +yes +yes +yes)")))
        << fonts;
}

// A title is one line of text: a control character is refused, as an empty
// title is, with the words every refusal of the command line has.
TEST(pdf_heading_title, with_a_control_character_is_refused)
{
    temp_dir dir;
    for (const std::string& title :
         {std::string("Week\n3"), std::string("Bell\x07"), std::string("\x1b[2J"),
          std::string("Cut\xc2\x85here"), std::string("not \xff UTF-8"), std::string()}) {
        const run_result run = run_tallora({{"print", "--title", title, "-o", "t.pdf"}, dir.path()});
        EXPECT_EQ(run.status, 2) << title;
        EXPECT_EQ(run.err.substr(0, run.err.find('\n')),
                  "tallora: --title must be text on one line, without control characters")
            << title;
        EXPECT_TRUE(test_support::directory_entries(dir.path()).empty()) << title;
    }
}

// The Keywords command holds the title quoted so that a shell gives it back
// whole: blanks, quotes, a dollar sign, a backslash and Cyrillic.
TEST(pdf_heading_title, reads_back_from_the_keywords_through_a_shell)
{
    temp_dir dir;
    const std::string title = "Don't \"panic\": $HOME `id` \\ *.pdf — Урок";
    ASSERT_EQ(run_tallora(
                  {{"print", "--seed", "4", "--pages", "2", "--title", title, "-o", "first.pdf"}, dir.path()})
                  .status,
              0);
    const std::string info = test_support::command_output("pdfinfo '" + dir / "first.pdf" + "'");
    const std::size_t at = info.find("Keywords:");
    ASSERT_NE(at, std::string::npos) << info;
    std::string keywords = info.substr(at + 9, info.find('\n', at) - at - 9);
    keywords.erase(0, keywords.find_first_not_of(' '));
    ASSERT_TRUE(keywords.starts_with("tallora print ")) << keywords;
    test_support::write_file(dir / "again.sh", "set -- " + keywords +
                                                   "\nshift\nexec \"" TALLORA_BINARY
                                                   "\" \"$@\" -o again.pdf\n");
    int status = -1;
    test_support::command_output("cd '" + dir.path() + "' && sh again.sh 2>&1", &status);
    ASSERT_EQ(status, 0);
    const auto first = page_lines(dir / "first.pdf");
    EXPECT_EQ(page_lines(dir / "again.pdf"), first);
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first[0].at(1), title);
}

// A title far too long for the page is set smaller and then cut, and ends
// with an ellipsis: it never runs past the form's right edge.
TEST(pdf_heading_title, too_long_is_cut_inside_the_page)
{
    temp_dir dir;
    std::string title;
    while (title.size() < 400)
        title += "Very long title " + std::to_string(title.size()) + " ";
    for (const char* paper : {"letter", "a4", "a6"}) {
        cli_test::run_request request({"print", "--seed", "2", "--title", title, "-o", "long.pdf"},
                                      dir.path());
        request.env = {{"PAPERSIZE", paper}};
        ASSERT_EQ(run_tallora(request).status, 0) << paper;
        const auto pages = page_lines(dir / "long.pdf");
        ASSERT_FALSE(pages.empty());
        const std::string shown = pages[0].at(1);
        ASSERT_TRUE(shown.ends_with("…")) << paper << ": " << shown;
        const std::string kept = shown.substr(0, shown.size() - std::string("…").size());
        EXPECT_GT(kept.size(), 20u) << paper << ": " << shown;
        EXPECT_TRUE(title.starts_with(kept)) << paper << ": " << shown;
        const auto laid = layout_of(dir / "long.pdf");
        ASSERT_FALSE(laid.empty());
        double right = 0, title_size = 0;
        for (const line& l : laid[0].lines) {
            if (!l.text.starts_with("Very"))
                continue;
            right = l.words.back().x_max;
            title_size = size_of(l.words.front());
        }
        EXPECT_LE(right, laid[0].width - printable_margin_pt) << paper;
        EXPECT_GE(title_size, 7.9) << paper;
    }
}

// On every paper libpaper knows, the label, the name line and the title lie
// inside the sheet's printable margin and clear of every printed character,
// the heading above all of them. On papers a teacher prints worksheets on
// the label is at least 8 pt and the title is whole.
TEST(pdf_heading_paper, fits_every_paper_apart_from_the_printed_lines)
{
    temp_dir dir;
    const std::string names = test_support::command_output("'" TALLORA_PDF "' --help");
    const std::string list = names.substr(names.find("Paper names:") + 12);
    std::istringstream papers(list.substr(0, list.find("\n\n")));
    int checked = 0;
    for (std::string paper; papers >> paper;) {
        const run_result run = print(std::string(subtraction) + " -o p.pdf", dir, {{"PAPERSIZE", paper}});
        ASSERT_EQ(run.status, 0) << paper << ": " << run.err;
        const std::vector<page> laid = layout_of(dir / "p.pdf");
        ASSERT_EQ(laid.size(), 3u) << paper;
        const bool everyday = paper == "letter" || paper == "a4" || paper == "a5" || paper == "legal";
        for (std::size_t i = 0; i < laid.size(); ++i) {
            const page& p = laid[i];
            const std::string where = paper + " page " + std::to_string(i + 1);
            std::vector<word> added, printed;
            std::vector<const line*> heading;
            bool title_seen = false;
            for (const line& l : p.lines) {
                const bool label = l.text.starts_with("Tallora - sheet");
                // On the smallest papers the title is cut; no printed line
                // has an ellipsis.
                const bool title = l.text == subtraction_title || l.text.ends_with("…");
                // pdftotext may take "Date ____" for a line of its own.
                const bool top = l.text.starts_with("Name") || l.text.starts_with("Date") ||
                                 l.text == "Answer key" || title;
                title_seen = title_seen || l.text == subtraction_title;
                std::vector<word>& into = label || top ? added : printed;
                into.insert(into.end(), l.words.begin(), l.words.end());
                if (top)
                    heading.push_back(&l);
                if (label && everyday) {
                    EXPECT_GE(size_of(l.words.front()), 8.0) << where;
                }
            }
            const auto has = [&](const std::string& start) {
                return std::any_of(heading.begin(), heading.end(),
                                   [&](const line* l) { return l->text.starts_with(start); });
            };
            EXPECT_TRUE(has(i + 1 < laid.size() ? "Name" : "Answer key")) << where;
            EXPECT_TRUE(std::any_of(heading.begin(), heading.end(), [](const line* l) {
                return l->text == subtraction_title || l->text.ends_with("…");
            })) << where;
            ASSERT_FALSE(printed.empty()) << where;
            if (everyday) {
                EXPECT_TRUE(title_seen) << where;
            }
            double first_printed = p.height;
            for (const word& w : printed)
                first_printed = std::min(first_printed, w.y_min);
            for (const word& a : added) {
                EXPECT_GE(a.x_min, printable_margin_pt - 0.5) << where << ": " << a.text;
                EXPECT_GE(a.y_min, printable_margin_pt - 0.5) << where << ": " << a.text;
                EXPECT_LE(a.x_max, p.width - printable_margin_pt + 0.5) << where << ": " << a.text;
                EXPECT_LE(a.y_max, p.height - printable_margin_pt + 0.5) << where << ": " << a.text;
                for (const word& b : printed)
                    EXPECT_FALSE(overlap(a, b)) << where << ": " << a.text << " over " << b.text;
            }
            for (const line* l : heading) {
                for (const word& w : l->words)
                    EXPECT_LE(w.y_max, first_printed) << where << ": " << w.text;
            }
        }
        ++checked;
    }
    EXPECT_GE(checked, 40);
}

} // namespace
