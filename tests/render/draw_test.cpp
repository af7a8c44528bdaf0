// Paper placement, and what the PDF and PNG output shows: text that can be
// extracted, at the form's positions, double width twice as wide.

#include "render/draw.h"
#include "render/page_model.h"
#include "render/paper.h"
#include "render_test_support.h"
#include "test_support/files.h"
#include "test_support/render.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <cairo.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

namespace {

// Both sizes hold for the unscaled form. The tests turn a column or line into a position on the
// sheet with the scale, left and top from render::place_form, as in left + column * cell_pt *
// scale. For column 36 on Letter that is 31.09 + 36 * 7.2 * 0.9545, about 278.5 points.
constexpr double cell_pt = 7.2;  // points per column at 10 cpi
constexpr double line_pt = 12.0; // points per line at 6 lpi

// An unknown name fails the test through EXPECT_TRUE, and Letter is then returned so that the
// caller can run on without reading an empty optional.
render::paper named(const char* name)
{
    const auto found = render::paper_named(name);
    EXPECT_TRUE(found) << name;
    return found.value_or(render::paper{"letter", 612, 792});
}

// The expected result of render::place_form for one paper. Left and top are in points on the
// sheet, after scaling.
struct paper_placement {
    const char* paper;
    double width, height; // the paper in points
    double scale, left, top;
};

// An 8 by 11 inch form is 576 by 792 points; it has to fit inside a
// quarter-inch (18 point) border. Letter is too short for it by 36 points,
// A4 and A5 too narrow.
constexpr double letter_scale = (792 - 36) / 792.0;
// The narrower side sets the scale: (595.276 - 36) / 576 is about 0.971. The form is then some 769
// points high, which leaves 36.4 points above and below it.
constexpr double a4_scale = (595.276 - 36) / 576;
constexpr double a5_scale = (419.528 - 36) / 576;

// The side that limits the scale gets exactly the 18 point border and the other side is centred.
// On Letter the form is 549.8 points wide, so left is about 31.1. B0 has room to spare and keeps
// scale 1, as a form is not enlarged.
const paper_placement paper_placements[] = {
    {"letter", 612, 792, letter_scale, (612 - 576 * letter_scale) / 2, 18},
    {"A4", 595.276, 841.89, a4_scale, 18, (841.89 - 792 * a4_scale) / 2},
    {"a5", 419.528, 595.276, a5_scale, 18, (595.276 - 792 * a5_scale) / 2},
    {"b0", 2834.65, 4008.19, 1, (2834.65 - 576) / 2, (4008.19 - 792) / 2},
};

TEST(paper, form_is_centred_and_scaled_down_only_when_too_big)
{
    for (const auto& c : paper_placements) {
        const render::paper p = named(c.paper);
        EXPECT_NEAR(p.width_pt, c.width, 0.01) << c.paper;
        EXPECT_NEAR(p.height_pt, c.height, 0.01) << c.paper;
        const auto at = render::place_form(p);
        EXPECT_NEAR(at.scale, c.scale, 1e-3) << c.paper;
        EXPECT_NEAR(at.left, c.left, 0.01) << c.paper;
        EXPECT_NEAR(at.top, c.top, 0.01) << c.paper;
    }
    // An unknown name and an empty one both give no paper at all; falling back is left to
    // default_paper.
    EXPECT_FALSE(render::paper_named("no-such-paper"));
    EXPECT_FALSE(render::paper_named(""));
}

TEST(paper, default_follows_papersize)
{
    const char* saved = std::getenv("PAPERSIZE");
    // The value is copied because setenv below may invalidate the pointer that getenv returned.
    // The optional keeps a variable that was not set apart from one set to an empty string, so
    // that the end of the test can put back either.
    const std::optional<std::string> before = saved ? std::optional<std::string>(saved) : std::nullopt;
    for (const char* name : {"letter", "a4"}) {
        setenv("PAPERSIZE", name, 1);
        EXPECT_EQ(render::default_paper().name, name);
    }
    if (before)
        setenv("PAPERSIZE", before->c_str(), 1);
    else
        unsetenv("PAPERSIZE");
}

// One setting of the two sources, the environment variable and the configuration file, with the
// paper and the exact warning expected from them. An empty warning means that none may be given.
struct fallback_case {
    const char* name;
    std::optional<std::string> papersize;
    const char* configured; // the configuration file's text; nullptr: no file
    const char* paper;
    const char* warning; // "FILE" stands for the configuration file
};

// An unknown name is passed over for the next source, and said so; libpaper
// itself falls back to Letter when it has nothing else.
const fallback_case fallback_cases[] = {
    {"papersize_known", "A5", "a4\n", "a5", ""},
    {"papersize_unknown_gives_the_configured_paper", "nonsense", "# the system's paper\n\n  a4  \n", "a4",
     "unknown paper size \"nonsense\" in PAPERSIZE; using a4"},
    {"papersize_empty_is_unset", "", "a5\n", "a5", ""},
    {"configured_paper_unknown", std::nullopt, "quarto-ish\n", "letter",
     "unknown paper size \"quarto-ish\" in FILE; using letter"},
    {"papersize_unknown_and_no_file", "nonsense", nullptr, "letter",
     "unknown paper size \"nonsense\" in PAPERSIZE; using letter"},
};

TEST(paper, unknown_names_fall_back_to_the_system_paper_with_a_warning)
{
    for (const auto& c : fallback_cases) {
        const test_support::temp_dir dir;
        // Only the path is made here. A case without configured text leaves the file unwritten, so
        // PAPERCONF then names a file that does not exist.
        const std::string file = dir / "papersize";
        if (c.configured)
            test_support::write_file(file, c.configured);
        const test_support::scoped_env papersize("PAPERSIZE", c.papersize);
        // Set in each case, so that the paper configured on the machine running the test cannot
        // decide the result.
        const test_support::scoped_env paperconf("PAPERCONF", file);
        std::string warning;
        EXPECT_EQ(render::default_paper(warning).name, c.paper) << c.name;
        std::string expected = c.warning;
        // The temporary path is known only at run time, so the four letters of the placeholder are
        // replaced by it before the whole warning is compared.
        if (const auto at = expected.find("FILE"); at != std::string::npos)
            expected.replace(at, 4, file);
        EXPECT_EQ(warning, expected) << c.name;
    }
}

struct word {
    std::string text;
    double x_min, y_min, x_max, y_max;
};

// Sizes and word boxes are in points with y growing downwards from the top of the page, so they
// compare directly with place_form's left and top.
struct extracted_page {
    double width = 0, height = 0;
    std::vector<word> words;
};

// The pages and words of `pdftotext -bbox`.
std::vector<extracted_page> extract(const std::string& pdf_path)
{
    int status = 0;
    const std::string html = run("pdftotext -bbox '" + pdf_path + "' - 2>/dev/null", status);
    EXPECT_EQ(status, 0);
    std::vector<extracted_page> pages;
    // Groups 1 and 2 match for a page, groups 3 to 7 for a word, so group 1 alone tells which
    // alternative was found. Words are taken as they stand in the HTML: an entity such as &amp; is
    // not decoded.
    static const std::regex item(
        R"re(<page width="(-?[0-9.]+)" height="(-?[0-9.]+)">|<word xMin="(-?[0-9.]+)" yMin="(-?[0-9.]+)" xMax="(-?[0-9.]+)" yMax="(-?[0-9.]+)">([^<]*)</word>)re");
    for (std::sregex_iterator it(html.begin(), html.end(), item), end; it != end; ++it) {
        const auto& m = *it;
        if (m[1].matched) {
            // The words that follow in the output belong to this page, until the next page element
            // opens another.
            pages.push_back({std::stod(m[1]), std::stod(m[2]), {}});
        } else if (!pages.empty()) {
            // The text is the last group but the first field of word, hence m[7] ahead of the four
            // coordinates.
            pages.back().words.push_back(
                {m[7], std::stod(m[3]), std::stod(m[4]), std::stod(m[5]), std::stod(m[6])});
        }
    }
    return pages;
}

// Fixture for tests that read a PDF back through pdftotext. Where that command is missing they are
// skipped, not failed.
class pdf_output : public scratch_directory {
protected:
    void SetUp() override
    {
        // The base class has to set up first, as this override replaces its SetUp.
        scratch_directory::SetUp();
        if (!have_command("pdftotext"))
            GTEST_SKIP() << "pdftotext (poppler-utils) not installed";
    }

    // Interprets the stream, writes it as out.pdf and reads the words back. A later call
    // overwrites that file, but the pages returned are already parsed. EXPECT is used because a
    // gtest ASSERT cannot return from a function that has a result.
    std::vector<extracted_page> render_and_extract(const std::string& stream, const render::paper& sheet)
    {
        std::string error;
        EXPECT_TRUE(test_support::write_pdf(render::interpret(stream), path("out.pdf"), sheet, error))
            << error;
        return extract(path("out.pdf"));
    }
};

TEST_F(pdf_output, double_width_text_is_twice_as_wide_and_selectable)
{
    const std::string stream = "\x1bW\x01WIDE\x1bW" + std::string(1, '\0') + "\n\rWIDE";
    const render::paper a4 = named("a4");
    const auto pages = render_and_extract(stream, a4);
    ASSERT_EQ(pages.size(), 1u);
    ASSERT_EQ(pages[0].words.size(), 2u);
    const word& wide = pages[0].words[0];
    const word& normal = pages[0].words[1];
    EXPECT_EQ(wide.text, "WIDE");
    EXPECT_EQ(normal.text, "WIDE");
    const auto at = render::place_form(a4);
    // Four cells on A4 are 4 * 7.2 * 0.971, about 28 points, so the double width word should
    // measure about 56. The two lines lie 12 * 0.971, about 11.7 points, apart.
    EXPECT_NEAR(normal.x_max - normal.x_min, 4 * cell_pt * at.scale, 0.5);
    EXPECT_NEAR(wide.x_max - wide.x_min, 2 * (normal.x_max - normal.x_min), 0.5);
    EXPECT_NEAR(wide.x_min, at.left, 0.5);
    EXPECT_NEAR(normal.x_min, at.left, 0.5);
    EXPECT_NEAR(normal.y_min - wide.y_min, line_pt * at.scale, 0.5);
}

// Text set besides the printer's glyphs, such as a label in the margin,
// stands where it is put, in the size given; a byte that is not printable
// ASCII shows as '?'.
TEST_F(pdf_output, notes_stand_where_they_are_put)
{
    const render::paper a4 = named("a4");
    std::string pdf;
    // The document hands over its bytes through this callback instead of writing a file. The
    // string is captured by reference and declared first, so it outlives the document.
    render::pdf_stream document(a4, {}, [&pdf](std::string_view bytes) {
        pdf.append(bytes);
        return 0;
    });
    // Each note gives x, baseline and size in points of the sheet, not scaled with the form. The
    // second text is split because \x01 would otherwise take the digits 42 into its hex escape.
    const std::vector<render::page_note> notes = {{30, 20, 8, "sheet 7 of 30"},
                                                  {400, 830, 12,
                                                   "seed\x01"
                                                   "42"}};
    std::string error;
    ASSERT_TRUE(document.add(render::interpret("WIDE").pages.at(0), notes, error)) << error;
    // The PDF is complete only after finish, so the bytes are written to disk after it.
    ASSERT_TRUE(document.finish(error)) << error;
    write("notes.pdf", pdf);
    const auto pages = extract(path("notes.pdf"));
    ASSERT_EQ(pages.size(), 1u);
    // Keyed by text, so the checks do not depend on the order in which pdftotext lists the words.
    std::map<std::string, word> words;
    for (const word& w : pages[0].words)
        words.emplace(w.text, w);
    // One word from the form, four from "sheet 7 of 30" and one from the other note, whose control
    // byte must not split it.
    ASSERT_EQ(words.size(), 6u);
    for (const char* text : {"WIDE", "sheet", "7", "of", "30", "seed?42"})
        EXPECT_TRUE(words.contains(text)) << text;
    // A character of DejaVu Sans Mono is 0.602 of its size wide; the face
    // reaches 0.928 of the size above the baseline and 0.236 below.
    const struct {
        const char* text;
        double x, baseline, size;
    } placed[] = {{"sheet", 30, 20, 8}, {"seed?42", 400, 830, 12}};
    // For "sheet" at size 8 the width is 5 * 0.602 * 8, about 24.1 points, and the box runs from
    // 20 - 7.4 to 20 + 1.9.
    for (const auto& p : placed) {
        const word& w = words[p.text];
        EXPECT_NEAR(w.x_min, p.x, 0.1) << p.text;
        EXPECT_NEAR(w.x_max - w.x_min, std::strlen(p.text) * 0.602 * p.size, 0.1) << p.text;
        EXPECT_NEAR(w.y_min, p.baseline - 0.928 * p.size, 0.1) << p.text;
        EXPECT_NEAR(w.y_max, p.baseline + 0.236 * p.size, 0.1) << p.text;
    }
}

// A note shows any letter the face has and reads back as written; one given
// a width keeps to it: it is set smaller, down to its least size, and then
// its end is cut off for an ellipsis.
TEST_F(pdf_output, notes_in_other_scripts_and_within_their_width)
{
    const render::paper a4 = named("a4");
    const std::string w20(20, 'W');
    const struct {
        const char* name;
        std::string text;
        // A max_width of 0 sets no limit: the Greek note is expected at its full 60.2 points.
        double max_width, min_size;
        std::string shown; // as extracted; empty: a part of `text` and an ellipsis
        // Twenty W at size 10 take 120.4 points. A limit of 100 with no least size shrinks them to
        // about size 8.3. With a least size of 9 they would still take 108.4 points, so the end
        // has to go.
        double width;      // of the word drawn
    } cases[] = {
        {"greek", "Αριθμητική", 0, 0, "Αριθμητική", 10 * 0.602 * 10},
        {"cyrillic", "Сложение", 400, 8, "Сложение", 8 * 0.602 * 10},
        {"fits_as_it_is", w20, 20 * 0.602 * 10 + 1, 8, w20, 20 * 0.602 * 10},
        {"shrinks_to_fit", w20, 100, 0, w20, 100},
        {"shrinks_then_is_cut", w20, 100, 9, "", 0},
    };
    std::vector<render::page_note> notes;
    // Baselines lie 50 points apart, far more than the height of a note, so a baseline is enough
    // to find the word drawn for a case.
    double y = 100;
    for (const auto& c : cases) {
        notes.push_back({30, y, 10, c.text, c.max_width, c.min_size});
        y += 50;
    }
    std::string pdf;
    render::pdf_stream document(a4, {}, [&pdf](std::string_view bytes) {
        pdf.append(bytes);
        return 0;
    });
    std::string error;
    ASSERT_TRUE(document.add(render::interpret("x").pages.at(0), notes, error)) << error;
    ASSERT_TRUE(document.finish(error)) << error;
    write("scripts.pdf", pdf);
    const auto pages = extract(path("scripts.pdf"));
    ASSERT_EQ(pages.size(), 1u);
    // Starts again at the first baseline; the steps must match those used when the notes were
    // placed.
    y = 100;
    for (const auto& c : cases) {
        const word* found = nullptr;
        for (const word& w : pages[0].words) {
            // The word's box has to span the baseline. At size 10 it reaches from about 90.7 to
            // 102.4 for the first case, clear of the next one at 150 and of the x on the form's
            // first line.
            if (w.y_min < y && w.y_max > y)
                found = &w;
        }
        y += 50;
        // ASSERT, because the pointer is read right below.
        ASSERT_NE(found, nullptr) << c.name;
        EXPECT_NEAR(found->x_min, 30, 0.1) << c.name;
        if (!c.shown.empty()) {
            EXPECT_EQ(found->text, c.shown) << c.name;
            EXPECT_NEAR(found->x_max - found->x_min, c.width, 0.1) << c.name;
            continue;
        }
        EXPECT_TRUE(found->text.ends_with("…")) << c.name << ": " << found->text;
        // The ellipsis takes several bytes in UTF-8, so its size in bytes is cut off, not one
        // character.
        const std::string kept = found->text.substr(0, found->text.size() - std::string("…").size());
        // What is left must be a beginning of the text and more than ten letters long, so cutting
        // away nearly everything does not pass.
        EXPECT_TRUE(c.text.starts_with(kept) && kept.size() > 10) << c.name << ": " << found->text;
        EXPECT_LE(found->x_max - found->x_min, c.max_width + 0.1) << c.name;
        // The height shows the size used: 1.164 * 9 is about 10.5 points, so the note was set at
        // its least size and no smaller.
        EXPECT_NEAR(found->y_max - found->y_min, (0.928 + 0.236) * c.min_size, 0.1) << c.name;
    }
}

// What a PDF viewer shows under the document's properties; a field left
// empty is not written at all.
TEST_F(pdf_output, document_information_is_written_as_given)
{
    // The fields are title, subject, keywords and creator, in that order.
    const render::pdf_info info{"Tallora worksheets", "Division, 3 pages, 4-digit by 2-digit, no remainders",
                                "tallora print --seed 1812433253 --operation / --pages 3", "Tallora 1.0"};
    std::string error;
    ASSERT_TRUE(test_support::write_pdf(render::interpret("x"), path("info.pdf"), named("a4"), error, info))
        << error;
    // The same page without any information, to show that the fields are then absent and not
    // merely blank.
    ASSERT_TRUE(test_support::write_pdf(render::interpret("x"), path("plain.pdf"), named("a4"), error))
        << error;
    int status = 0;
    const std::string shown = run("pdfinfo '" + path("info.pdf") + "'", status);
    ASSERT_EQ(status, 0);
    // pdfinfo pads its labels to a fixed column, so the spaces are part of the match. The line
    // feed at the end makes sure that nothing follows the value.
    EXPECT_NE(shown.find("Title:           Tallora worksheets\n"), std::string::npos) << shown;
    EXPECT_NE(shown.find("Subject:         " + info.subject + "\n"), std::string::npos) << shown;
    EXPECT_NE(shown.find("Keywords:        " + info.keywords + "\n"), std::string::npos) << shown;
    EXPECT_NE(shown.find("Creator:         Tallora 1.0\n"), std::string::npos) << shown;
    const std::string plain = run("pdfinfo '" + path("plain.pdf") + "'", status);
    EXPECT_EQ(plain.find("Title:"), std::string::npos) << plain;
    EXPECT_EQ(plain.find("Keywords:"), std::string::npos) << plain;
}

TEST_F(pdf_output, one_pdf_page_per_sheet_with_text_at_its_column_and_line)
{
    // After the form feed there is no carriage return, yet the answers are expected at column 30,
    // so a form feed also goes back to the left edge. The last form feed ends the second sheet and
    // must not start a third.
    const std::string stream = std::string("\r")
                                   .append(36, ' ')
                                   .append("Page 1\f")
                                   .append(30, ' ')
                                   .append("*** Answers ***\n\n\rPg 1:\f");
    for (const char* paper_name : {"letter", "a4"}) {
        const render::paper sheet = named(paper_name);
        const auto pages = render_and_extract(stream, sheet);
        ASSERT_EQ(pages.size(), 2u) << paper_name;
        const auto at = render::place_form(sheet);
        for (const auto& p : pages) {
            EXPECT_NEAR(p.width, sheet.width_pt, 0.01);
            EXPECT_NEAR(p.height, sheet.height_pt, 0.01);
        }
        ASSERT_EQ(pages[0].words.size(), 2u);
        EXPECT_EQ(pages[0].words[0].text, "Page");
        EXPECT_NEAR(pages[0].words[0].x_min, at.left + 36 * cell_pt * at.scale, 0.5);
        // The five words are "***", "Answers", "***", "Pg" and "1:", so index 3 is the first word
        // after the two line feeds.
        ASSERT_EQ(pages[1].words.size(), 5u);
        EXPECT_EQ(pages[1].words[1].text, "Answers");
        EXPECT_NEAR(pages[1].words[0].x_min, at.left + 30 * cell_pt * at.scale, 0.5);
        EXPECT_EQ(pages[1].words[3].text, "Pg");
        EXPECT_NEAR(pages[1].words[3].x_min, at.left, 0.5);
        // Line 3 of the sheet: its glyphs stand within that 1/6-inch band.
        EXPECT_GT(pages[1].words[3].y_min, at.top + 2 * line_pt * at.scale - 2);
        // On Letter the band runs from about 40.9 to 52.4 points. The small allowances are there
        // because the box comes from the face's full height, not from the ink.
        EXPECT_LT(pages[1].words[3].y_max, at.top + 3 * line_pt * at.scale + 1);
    }
}

// Titles as people write them: PDF delimiters, and letters beyond ASCII
// (one beyond the 16-bit range).
TEST_F(pdf_output, document_information_keeps_any_text)
{
    // Parentheses and the backslash have a meaning of their own in PDF strings and must be escaped
    // there; pdfinfo has to give them back unchanged.
    const char* titles[] = {"Division (3 pages) \\ key", "Arbeitsbl\u00e4tter f\u00fcr \u00dcbung",
                            "Rechnen \U0001F9EE"};
    for (const char* title : titles) {
        std::string error;
        ASSERT_TRUE(test_support::write_pdf(render::interpret("x"), path("info.pdf"), named("a4"), error,
                                            {title, "", "", ""}))
            << error;
        int status = 0;
        const std::string shown = run("pdfinfo '" + path("info.pdf") + "'", status);
        EXPECT_NE(shown.find(std::string("Title:           ") + title + "\n"), std::string::npos) << shown;
    }
}

// The PDF as a viewer draws it, pdftoppm standing for the viewer: each glyph
// inks its own cell and nothing else is inked; bold is darker than regular.
// Glyphs in every style, characters PDF strings escape, an overstrike, the
// last cell of the form.
TEST_F(pdf_output, a_viewer_draws_each_glyph_in_its_cell)
{
    const render::paper letter = named("letter");
    const std::string stream =
        std::string(10, '\n') + "\r" + std::string(10, ' ') + "M" + std::string(9, ' ') +
        "\x1b"
        "EM\x1b"
        "F" +
        std::string(9, ' ') + "\x1bW1W\x1bW0" + std::string(10, '\n') + "\r" + std::string(10, ' ') +
        "(\\)\r" + std::string(12, ' ') + "_" + std::string(45, '\n') + "\r" + std::string(79, ' ') + "Z";
    const render::page_model model = render::interpret(stream);
    // Printing in the last cell of the form must not push out a second sheet.
    ASSERT_EQ(model.pages.size(), 1u);
    std::string error;
    ASSERT_TRUE(test_support::write_pdf(model, path("cells.pdf"), letter, error)) << error;
    int status = 0;
    run("pdftoppm -r 100 -gray '" + path("cells.pdf") + "' '" + path("cells") + "'", status);
    ASSERT_EQ(status, 0);
    const std::string image = read("cells-1.pgm");
    int width = 0, height = 0, offset = 0;
    // sscanf does not count %n, so two conversions are expected. The offset then stands just
    // behind 255, and one whitespace byte separates it from the pixels, hence the + 1 in pixel.
    ASSERT_EQ(std::sscanf(image.c_str(), "P5 %d %d 255%n", &width, &height, &offset), 2);
    const auto pixel = [&](int x, int y) {
        // One byte per pixel, rows without padding. The cast matters where char is signed, since
        // light pixels would otherwise be negative and count as ink.
        return static_cast<unsigned char>(image[static_cast<std::size_t>(offset + 1 + y * width + x)]);
    };

    // Pixels per point at the 100 dpi given to pdftoppm.
    const double px = 100 / 72.0;
    const auto at = render::place_form(letter);
    struct box {
        int left, top, right, bottom;
    };
    std::vector<box> cells;
    for (const auto& g : model.pages[0].glyphs) {
        // Each box is widened by about a pixel on all sides for rounding and soft edges. The first
        // M, at column 10, spans 138.6 to 148.2 pixels, so its box goes from 137 to 149. A glyph's
        // own width is used, which gives the wide W two columns.
        cells.push_back({static_cast<int>((at.left + g.column * cell_pt * at.scale) * px) - 1,
                         static_cast<int>((at.top + g.line * line_pt * at.scale) * px) - 1,
                         static_cast<int>((at.left + (g.column + g.width) * cell_pt * at.scale) * px) + 1,
                         static_cast<int>((at.top + (g.line + 1) * line_pt * at.scale) * px) + 1});
    }
    std::vector<int> ink(cells.size(), 0);
    int stray = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Only pixels at least about half black count as ink, which leaves out the faint edges
            // of smoothed glyphs.
            if (pixel(x, y) > 128)
                continue;
            bool inside = false;
            // The search goes on after a hit, because the underscore shares its cell with the
            // parenthesis and widened boxes overlap their neighbours. Such a pixel counts for each
            // of them.
            for (std::size_t i = 0; i < cells.size(); ++i) {
                if (x >= cells[i].left && x <= cells[i].right && y >= cells[i].top && y <= cells[i].bottom) {
                    ++ink[i];
                    inside = true;
                }
            }
            stray += !inside;
        }
    }
    EXPECT_EQ(stray, 0);
    for (std::size_t i = 0; i < ink.size(); ++i)
        EXPECT_GT(ink[i], 4) << "glyph " << i << " '" << model.pages[0].glyphs[i].ch << "'";
    // Glyphs are kept in stream order and spaces are not among them, so 0 is the regular M and 1
    // the bold one. Bold needs over a fifth more ink: with 40 pixels for the regular M, more than
    // 48.
    EXPECT_GT(ink[1], ink[0] * 6 / 5) << "bold M against regular M";
}

// Every object is where the cross-reference table says, so readers need
// not rebuild it.
TEST(pdf_memory, the_cross_reference_table_points_at_every_object)
{
    std::string pdf;
    std::string error;
    ASSERT_TRUE(test_support::render_pdf(render::interpret("one\f\x1b"
                                                           "Etwo\ff(ou)r"),
                                         named("a4"), pdf, error, {"Title", "", "", ""}))
        << error;
    ASSERT_TRUE(pdf.ends_with("%%EOF\n"));
    const std::size_t startxref = pdf.rfind("startxref\n");
    ASSERT_NE(startxref, std::string::npos);
    // The number after the keyword is the byte offset of the table; stoul stops at the line end
    // behind it.
    const std::size_t xref = std::stoul(pdf.substr(startxref + 10));
    ASSERT_EQ(pdf.compare(xref, 7, "xref\n0 "), 0);
    // The count includes object 0, so the objects to check are 1 to objects - 1.
    const std::size_t objects = std::stoul(pdf.substr(xref + 7));
    std::size_t entry = pdf.find('\n', xref + 7) + 1 + 20; // after object 0, which is free
    // A table entry is exactly 20 bytes: ten digits of offset, then the ten bytes compared here
    // for an object in use. That fixed size lets the loop step from entry to entry without
    // parsing.
    for (std::size_t n = 1; n < objects; ++n, entry += 20) {
        ASSERT_EQ(pdf.compare(entry + 10, 10, " 00000 n \n"), 0) << "entry " << n;
        const std::size_t offset = std::stoul(pdf.substr(entry, 10));
        const std::string header = std::to_string(n) + " 0 obj\n";
        EXPECT_EQ(pdf.compare(offset, header.size(), header), 0) << "object " << n;
    }
    // After the loop entry points just behind the table. The trailer must start right there, which
    // also shows that the count in the header is right.
    EXPECT_EQ(pdf.compare(entry, 8, "trailer\n"), 0);
}

TEST(pdf_memory, nothing_to_print_is_an_error)
{
    std::string pdf;
    std::string error;
    EXPECT_FALSE(test_support::render_pdf(render::interpret("\n\n"), named("a4"), pdf, error));
    EXPECT_EQ(error, "nothing to print");
    // The strings of the failed call are used again. The PDF header at position 0 then shows that
    // nothing from that call stands ahead of the new document.
    EXPECT_TRUE(test_support::render_pdf(render::interpret("x"), named("a4"), pdf, error)) << error;
    EXPECT_EQ(pdf.rfind("%PDF-", 0), 0u);
}

// Read position in a PNG held in memory. It refers to the bytes without copying them, so the
// string must outlive the reader.
struct png_reader {
    const std::string& bytes;
    std::size_t at = 0;
};

// Cairo asks for exactly length bytes at a time, so a short rest is reported as an error instead
// of being handed over in part.
cairo_status_t read_png(void* closure, unsigned char* data, unsigned int length)
{
    auto* in = static_cast<png_reader*>(closure);
    // at never passes the size, so the subtraction cannot wrap around.
    if (in->bytes.size() - in->at < length)
        return CAIRO_STATUS_READ_ERROR;
    std::copy_n(in->bytes.data() + in->at, length, data);
    in->at += length;
    return CAIRO_STATUS_SUCCESS;
}

// One glyph in the middle of the form: its ink lies in its own cell.
TEST(png_output, glyph_ink_stays_in_its_cell)
{
    const render::paper letter = named("letter");
    const std::string stream = std::string(33, '\n') + std::string(40, ' ') + "#";
    std::string png;
    std::string error;
    ASSERT_TRUE(test_support::render_png(render::interpret(stream), 0, letter, 100, png, error)) << error;

    png_reader in{png};
    cairo_surface_t* image = cairo_image_surface_create_from_png_stream(read_png, &in);
    // Cairo reports a failed read through the status of the surface it returns, not through a null
    // pointer.
    ASSERT_EQ(cairo_surface_status(image), CAIRO_STATUS_SUCCESS);
    const int width = cairo_image_surface_get_width(image);
    const int height = cairo_image_surface_get_height(image);
    EXPECT_EQ(width, 850);
    EXPECT_EQ(height, 1100);

    const double px = 100 / 72.0;
    const auto at = render::place_form(letter);
    const double cell_left = (at.left + 40 * cell_pt * at.scale) * px;
    const double cell_top = (at.top + 33 * line_pt * at.scale) * px;
    const unsigned char* data = cairo_image_surface_get_data(image);
    const int stride = cairo_image_surface_get_stride(image);
    int inside = 0, outside = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // The stride is in bytes and can exceed the width in pixels, so the row is found in
            // bytes before the pointer steps in 32-bit pixels.
            const auto* pixel = reinterpret_cast<const std::uint32_t*>(data + y * stride) + x;
            // The lowest byte is the blue channel, enough for black on white. A background left
            // transparent would read as 0 and count as ink outside the cell.
            if ((*pixel & 0xFF) > 128)
                continue;
            // The cell is about 9.5 by 15.9 pixels, with one pixel allowed around it.
            const bool in_cell = x >= cell_left - 1 && x <= cell_left + cell_pt * at.scale * px + 1 &&
                                 y >= cell_top - 1 && y <= cell_top + line_pt * at.scale * px + 1;
            (in_cell ? inside : outside)++;
        }
    }
    cairo_surface_destroy(image);
    EXPECT_GT(inside, 10);
    EXPECT_EQ(outside, 0);
}

struct png_name_case {
    const char* path;
    std::size_t number;
    const char* expected;
};

TEST(png_output, page_file_names_are_numbered_before_the_extension)
{
    // An extension is kept as spelled, capitals included, and .png is added where there is none. A
    // dot in a directory's name does not begin an extension, nor does the leading dot of a file
    // called just ".png".
    const png_name_case cases[] = {
        {"out.png", 1, "out-1.png"},
        {"dir/out.PNG", 12, "dir/out-12.PNG"},
        {"dir.d/out", 2, "dir.d/out-2.png"},
        {"dir/.png", 1, "dir/.png-1.png"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(render::png_page_path(c.path, c.number), c.expected) << c.path;
}

// Separate from pdf_output so that these tests also run without pdftotext.
class png_files : public scratch_directory {};

TEST_F(png_files, one_file_per_sheet)
{
    std::vector<std::string> written;
    std::string error;
    ASSERT_TRUE(test_support::write_png_pages(render::interpret("one\ftwo\fthree"), path("job.png"),
                                              named("a4"), 50, written, error))
        << error;
    EXPECT_EQ(written, (std::vector<std::string>{path("job-1.png"), path("job-2.png"), path("job-3.png")}));
    // The whole directory is compared, so a temporary file left behind would fail the test too.
    EXPECT_EQ(names(), (std::set<std::string>{"job-1.png", "job-2.png", "job-3.png"}));
    // A PNG file starts with a byte that is not ASCII, followed by these three letters.
    EXPECT_EQ(read("job-3.png").substr(1, 3), "PNG");
}

// Each page waits for its name on the disk, not in an open descriptor, so a
// job of many sheets needs no more descriptors than one of a few.
TEST_F(png_files, eleven_hundred_pages_under_a_limit_of_64_open_files)
{
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit low = saved;
    // Only the soft limit is lowered. The hard limit stays, so the process may raise it again
    // afterwards without privileges.
    low.rlim_cur = 64;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    // Five dpi keeps 1100 pages quick to draw.
    render::png_pages pages(path("many.png"), named("a4"), 5);
    std::string error;
    std::vector<std::string> written;
    // Failures are gathered here instead of asserted, since an ASSERT would leave the test with
    // the low limit still in force for those after it.
    bool ok = true;
    for (int i = 0; i < 1100 && ok; ++i)
        ok = pages.add(render::interpret("sheet " + std::to_string(i)).pages.at(0), error);
    // commit is reached only if all pages were added; it puts them under their names and lists
    // these in written.
    ok = ok && pages.commit(written, error);
    setrlimit(RLIMIT_NOFILE, &saved);
    ASSERT_TRUE(ok) << error;
    EXPECT_EQ(written.size(), 1100u);
    EXPECT_EQ(names().size(), 1100u);
    EXPECT_EQ(read("many-1100.png").substr(1, 3), "PNG");
}

// A failure after some pages leaves none of them, and the files they would
// have replaced stay as they were.
TEST_F(png_files, a_failure_leaves_no_page_and_replaces_nothing)
{
    write("job-1.png", "old");
    // A directory in place of the third file makes the job fail after two pages could be drawn.
    std::filesystem::create_directory(path("job-3.png"));
    std::vector<std::string> written;
    std::string error;
    EXPECT_FALSE(test_support::write_png_pages(render::interpret("one\ftwo\fthree"), path("job.png"),
                                               named("a4"), 20, written, error));
    EXPECT_EQ(error, "cannot write " + path("job-3.png") + ": Is a directory");
    EXPECT_TRUE(written.empty());
    // Just the two names made above: no job-2.png, and nothing left of pages that were waiting.
    EXPECT_EQ(names(), (std::set<std::string>{"job-1.png", "job-3.png"}));
    EXPECT_EQ(read("job-1.png"), "old");
}

} // namespace
