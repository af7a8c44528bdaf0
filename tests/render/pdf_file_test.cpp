// The PDF file as other programs take it: qpdf finds nothing wrong, the
// fonts are embedded subsets holding only the glyphs shown and mapped back
// to Unicode, text comes back out exactly, and the bytes depend only on what
// the document shows.

#include "render/page_model.h"
#include "render/paper.h"
#include "render_test_support.h"
#include "test_support/render.h"

#include <cstdlib>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H
#include <gtest/gtest.h>

namespace {

// Every printable character, on lines short enough for double width, in
// each style: regular, bold, double width, double width bold.
std::string every_character_in_every_style(std::string& text)
{
    std::string characters;
    for (char c = '!'; c <= '~'; ++c)
        characters += c;
    std::string stream;
    for (const char* style : {"",
                              "\x1b"
                              "E",
                              "\x1b"
                              "F\x1bW1",
                              "\x1b"
                              "E"}) {
        stream += style;
        for (std::size_t at = 0; at < characters.size(); at += 39) {
            stream += characters.substr(at, 39) + "\r\n";
            text += characters.substr(at, 39) + "\n";
        }
    }
    return stream;
}

// pdffonts' rows: the name of each font without its subset tag, and
// whether the row says what it should.
struct font_row {
    std::string name;
    bool tagged_embedded_subset_with_unicode_map = false;
};

std::vector<font_row> fonts_of(const std::string& pdf_path)
{
    int status = 0;
    const std::string listing = run("pdffonts '" + pdf_path + "'", status);
    EXPECT_EQ(status, 0) << listing;
    std::vector<font_row> rows;
    static const std::regex row(R"(\n(\S+) +(\S+) +(\S+) +(yes|no) +(yes|no) +(yes|no) +\d+ +0)");
    static const std::regex tagged(R"([A-Z]{6}\+(.+))");
    for (std::sregex_iterator it(listing.begin(), listing.end(), row), end; it != end; ++it) {
        const auto& m = *it;
        std::smatch name;
        const std::string full = m[1];
        const bool has_tag = std::regex_match(full, name, tagged);
        rows.push_back({has_tag ? std::string(name[1]) : full, has_tag && m[2] == "TrueType" &&
                                                                   m[3] == "WinAnsi" && m[4] == "yes" &&
                                                                   m[5] == "yes" && m[6] == "yes"});
    }
    return rows;
}

struct document_case {
    const char* name;
    std::string stream;
    std::string text;               // what pdftotext reads
    std::vector<std::string> fonts; // as pdffonts names them, without their tags
};

std::vector<document_case> document_cases()
{
    std::string text;
    std::string every = every_character_in_every_style(text);
    return {
        {"regular_text_only", "Page 1\fPg 1: 12 + 34", "Page 1\n\n\fPg 1: 12 + 34\n\n\f", {"DejaVuSansMono"}},
        {"every_character_in_every_style", every, text + "\n\f", {"DejaVuSansMono", "DejaVuSansMono-Bold"}},
    };
}

class pdf_document : public scratch_directory {
protected:
    void SetUp() override
    {
        scratch_directory::SetUp();
        for (const char* tool : {"qpdf", "pdffonts", "pdftotext"})
            ASSERT_TRUE(have_command(tool)) << tool << " is not installed (scripts/packages.txt lists it)";
    }

    std::string make(const std::string& name, const std::string& stream)
    {
        std::string error;
        EXPECT_TRUE(
            test_support::write_pdf(render::interpret(stream), path(name), render::default_paper(), error))
            << error;
        return path(name);
    }
};

// qpdf finds no fault; each font is a tagged subset, embedded, with a
// Unicode map, and a face no character needs is left out; the text reads
// back as it was printed.
TEST_F(pdf_document, passes_qpdf_and_reads_back_through_its_subset_fonts)
{
    for (const document_case& c : document_cases()) {
        const std::string pdf = make("out.pdf", c.stream);
        int status = 0;
        const std::string check = run("qpdf --check '" + pdf + "' 2>&1", status);
        EXPECT_EQ(status, 0) << c.name << "\n" << check;
        EXPECT_NE(check.find("No syntax or stream encoding errors"), std::string::npos) << c.name << "\n"
                                                                                        << check;
        std::vector<std::string> names;
        for (const font_row& row : fonts_of(pdf)) {
            names.push_back(row.name);
            EXPECT_TRUE(row.tagged_embedded_subset_with_unicode_map) << c.name << ": " << row.name;
        }
        EXPECT_EQ(names, c.fonts) << c.name;
        EXPECT_EQ(run("pdftotext '" + pdf + "' -", status), c.text) << c.name;
    }
}

// The font programs embedded in a PDF, as qpdf takes them out.
std::vector<std::string> font_programs(const std::string& pdf_path)
{
    const std::string pdf = test_support::read_file(pdf_path);
    std::vector<std::string> programs;
    static const std::regex reference(R"(/FontFile2 (\d+) 0 R)");
    for (std::sregex_iterator it(pdf.begin(), pdf.end(), reference), end; it != end; ++it) {
        int status = 0;
        programs.push_back(
            run("qpdf --show-object=" + std::string((*it)[1]) + " --filtered-stream-data '" + pdf_path + "'",
                status));
        EXPECT_EQ(status, 0);
    }
    return programs;
}

struct glyphs_case {
    const char* name;
    const char* stream;
    std::vector<std::string> shown; // the characters of each font
};

// Each font holds the glyphs of the characters the whole document shows in
// it, blanks inside a run of text included, and .notdef: FreeType, reading
// the font programs, finds those and no more.
TEST_F(pdf_document, embeds_only_the_glyphs_the_document_shows)
{
    const glyphs_case cases[] = {
        {"two_letters", "ABBA", {"AB"}},
        {"a_blank_between_letters", "A B", {"A B"}},
        {"letters_of_every_page", "A\fB\fAB", {"AB"}},
        {"each_face_its_own",
         "12\x1b"
         "E21x",
         {"12", "12x"}},
    };
    FT_Library library = nullptr;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    for (const auto& c : cases) {
        const std::vector<std::string> programs = font_programs(make("glyphs.pdf", c.stream));
        ASSERT_EQ(programs.size(), c.shown.size()) << c.name;
        for (std::size_t i = 0; i < programs.size(); ++i) {
            FT_Face face = nullptr;
            ASSERT_EQ(FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(programs[i].data()),
                                         static_cast<FT_Long>(programs[i].size()), 0, &face),
                      0)
                << c.name;
            EXPECT_EQ(face->num_glyphs, static_cast<FT_Long>(c.shown[i].size() + 1)) << c.name;
            for (const char ch : c.shown[i])
                EXPECT_NE(FT_Get_Char_Index(face, static_cast<unsigned char>(ch)), 0u)
                    << c.name << " '" << ch << "'";
            FT_Done_Face(face);
        }
    }
    FT_Done_FreeType(library);
}

// tallora-pdf run on `stream` with `environment` added; the PDF it wrote.
class pdf_runs : public pdf_document {
protected:
    std::string pdf_of(const std::string& stream, const std::string& environment)
    {
        // fontconfig, finding a font directory newer than SOURCE_DATE_EPOCH
        // or the faked clock, writes its caches anew: these runs keep a
        // cache of their own, of DejaVu's directory only, and leave the
        // system's alone.
        write("fonts.conf", "<?xml version=\"1.0\"?>\n<fontconfig><dir>/usr/share/fonts/truetype/dejavu</dir>"
                            "<cachedir>" +
                                path("cache") + "</cachedir></fontconfig>\n");
        write("in.prn", stream);
        int status = 0;
        run("cd '" + dir_.path() + "' && FONTCONFIG_FILE='" + path("fonts.conf") + "' " + environment + " '" +
                tallora_pdf + "' -o - in.prn >out.pdf 2>errors",
            status);
        EXPECT_EQ(status, 0);
        // fontconfig reads SOURCE_DATE_EPOCH too, and complains of a value
        // it cannot read in lines of its own.
        std::string errors;
        std::istringstream lines(read("errors"));
        for (std::string line; std::getline(lines, line);) {
            if (!line.starts_with("Fontconfig: SOURCE_DATE_EPOCH"))
                errors += line + "\n";
        }
        EXPECT_EQ(errors, "");
        return read("out.pdf");
    }

    static std::string between(const std::string& pdf, const std::string& start, char end)
    {
        const std::size_t at = pdf.find(start);
        if (at == std::string::npos)
            return {};
        return pdf.substr(at + start.size(), pdf.find(end, at + start.size()) - at - start.size());
    }
};

// With SOURCE_DATE_EPOCH set, two runs on the same stream write the same
// bytes. The file identifier follows what the document shows; a subset's
// tag follows the glyphs it holds.
TEST_F(pdf_runs, the_same_stream_gives_the_same_bytes)
{
    const std::string fixed = "SOURCE_DATE_EPOCH=1700000000";
    const std::string first = pdf_of("Page 1\f\x1b"
                                     "E*** Answers ***",
                                     fixed);
    EXPECT_EQ(pdf_of("Page 1\f\x1b"
                     "E*** Answers ***",
                     fixed),
              first);
    const std::string id = between(first, "/ID [<", '>');
    EXPECT_TRUE(std::regex_match(id, std::regex("[0-9A-F]{32}"))) << id;
    EXPECT_NE(first.find("/ID [<" + id + "> <" + id + ">]"), std::string::npos);

    const std::string moved = pdf_of("\n   1 Page\f\x1b"
                                     "E*** Answers ***",
                                     fixed);
    const std::string other_letters = pdf_of("Page 2\f\x1b"
                                             "E*** Answers ***",
                                             fixed);
    EXPECT_NE(between(moved, "/ID [<", '>'), id);
    EXPECT_NE(between(other_letters, "/ID [<", '>'), id);
    const std::string tag = between(first, "/BaseFont /", '+');
    EXPECT_TRUE(std::regex_match(tag, std::regex("[A-Z]{6}"))) << tag;
    EXPECT_EQ(between(moved, "/BaseFont /", '+'), tag);
    EXPECT_NE(between(other_letters, "/BaseFont /", '+'), tag);
}

struct date_case {
    const char* source_date_epoch;
    const char* creation_date;
};

// SOURCE_DATE_EPOCH, a number of seconds since 1970, is the creation date,
// in UTC; any other value is ignored, and the date is the local time now:
// here 12:00 on 1 June 2021, three hours ahead of UTC.
TEST_F(pdf_runs, source_date_epoch_is_the_creation_date_when_it_is_a_number_of_seconds)
{
    const date_case cases[] = {
        {"1700000000", "D:20231114221320Z"},
        {"0", "D:19700101000000Z"},
        {"0001622548800", "D:20210601120000Z"},
        {"253402300799", "D:99991231235959Z"},
        {"253402300800", "D:20210601120000+03'00'"}, // the year 10000
        {"", "D:20210601120000+03'00'"},
        {"-1", "D:20210601120000+03'00'"},
        {"+5", "D:20210601120000+03'00'"},
        {"1e9", "D:20210601120000+03'00'"},
        {"12 ", "D:20210601120000+03'00'"},
        {"noon", "D:20210601120000+03'00'"},
        {"99999999999999999999999", "D:20210601120000+03'00'"},
    };
    std::string asan = std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "";
    // A sanitized program insists on its runtime coming first among the
    // libraries; the preloaded clock comes before it, and upsets the leak
    // checker's waits at the end (the runs of other tests check for leaks).
    asan += asan.empty() ? "" : ":";
    asan += "verify_asan_link_order=0:detect_leaks=0";
    const std::string clock = "FONTCONFIG_FILE='" + test_support::fontconfig_for_a_stopped_clock() +
                              "' LD_PRELOAD='" + std::string(FAKETIME_LIBRARY) +
                              "' FAKETIME='2021-06-01 12:00:00' TZ=UTC-3 ASAN_OPTIONS='" + asan + "'";
    for (const auto& c : cases) {
        const std::string pdf = pdf_of("x", clock + " SOURCE_DATE_EPOCH='" + c.source_date_epoch + "'");
        EXPECT_EQ(between(pdf, "/CreationDate (", ')'), c.creation_date) << "'" << c.source_date_epoch << "'";
    }
}

} // namespace
