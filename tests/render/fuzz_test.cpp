// Arbitrary byte streams: the interpreter always finishes, and what it
// places stays on the form.

#include "render/draw.h"
#include "render/page_model.h"
#include "test_support/render.h"

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Bytes a printer stream is made of, weighted towards the ones that drive
// the interpreter: controls, ESC and the codes of escape sequences.
constexpr char printer_alphabet[] =
    "\x1b\x1b\x1b\x1b\n\n\r\r\f\x0e\x14\x08\t\x0b \x01\x30\x31WEF@K*^(&.CDBb3 0a_~";

std::string random_stream(std::mt19937& rng, bool printer_like)
{
    std::uniform_int_distribution<int> length(0, 3000);
    std::uniform_int_distribution<int> any_byte(0, 255);
    std::uniform_int_distribution<std::size_t> pick(0, sizeof printer_alphabet - 2);
    std::string s(static_cast<std::size_t>(length(rng)), '\0');
    for (char& c : s)
        c = printer_like ? printer_alphabet[pick(rng)] : static_cast<char>(any_byte(rng));
    return s;
}

TEST(fuzz, arbitrary_bytes_give_glyphs_on_the_form)
{
    const render::paper a4{"a4", 595.276, 841.89};
    for (std::uint32_t seed = 1; seed <= 3000; ++seed) {
        std::mt19937 rng(seed);
        const std::string stream = random_stream(rng, seed % 2 == 0);
        const auto model = render::interpret(stream);

        std::size_t line_ends = 0;
        std::size_t printable = 0;
        std::size_t cells = 0;
        for (unsigned char b : stream) {
            line_ends += b == '\n' || b == '\v' || b == '\f';
            printable += b > ' ' && b < 0x7F;
            cells += (b > ' ' && b < 0x7F) || b >= 0xA0;
        }
        // Every sheet is ended by a form feed, 66 line advances (line feeds
        // or wraps, each wrap needing a character cell) or the end.
        ASSERT_LE(model.pages.size(), line_ends + cells / 66 + 1) << "seed " << seed;

        std::size_t glyphs = 0;
        for (const auto& sheet : model.pages) {
            glyphs += sheet.glyphs.size();
            for (const auto& g : sheet.glyphs) {
                ASSERT_TRUE(g.ch > ' ' && g.ch < 0x7F) << "seed " << seed;
                ASSERT_TRUE(g.width == 1 || g.width == 2) << "seed " << seed;
                ASSERT_GE(g.column, 0) << "seed " << seed;
                ASSERT_LE(g.column + g.width, render::form_columns) << "seed " << seed;
                ASSERT_GE(g.line, 0) << "seed " << seed;
                ASSERT_LT(g.line, render::form_lines) << "seed " << seed;
            }
        }
        ASSERT_LE(glyphs, printable) << "seed " << seed;

        if (seed % 300 == 0 && !model.pages.empty()) {
            std::string pdf;
            std::string error;
            EXPECT_TRUE(test_support::render_pdf(model, a4, pdf, error)) << "seed " << seed << ": " << error;
        }
    }
}

// The sheets of `stream` fed to an interpreter in pieces of the given
// sizes (the last one taking the rest), taken as they are ejected.
render::page_model fed_in_pieces(const std::string& stream, const std::vector<std::size_t>& sizes)
{
    render::interpreter reader;
    render::page_model model;
    const auto take = [&] {
        for (auto& sheet : reader.take_sheets())
            model.pages.push_back(std::move(sheet));
    };
    std::size_t at = 0;
    for (const std::size_t size : sizes) {
        const std::size_t n = std::min(size, stream.size() - at);
        reader.feed(std::string_view(stream).substr(at, n));
        at += n;
        take();
    }
    reader.feed(std::string_view(stream).substr(at));
    reader.finish();
    take();
    return model;
}

bool same_sheets(const render::page_model& a, const render::page_model& b)
{
    if (a.pages.size() != b.pages.size())
        return false;
    for (std::size_t i = 0; i < a.pages.size(); ++i) {
        if (a.pages[i].glyphs != b.pages[i].glyphs)
            return false;
    }
    return true;
}

TEST(fuzz, a_stream_in_random_pieces_gives_the_sheets_of_the_whole)
{
    for (std::uint32_t seed = 1; seed <= 1000; ++seed) {
        std::mt19937 rng(seed);
        const std::string stream = random_stream(rng, seed % 2 == 0);
        std::uniform_int_distribution<std::size_t> piece(0, seed % 3 == 0 ? 3 : 200);
        std::vector<std::size_t> sizes;
        for (std::size_t total = 0; total < stream.size(); total += sizes.back())
            sizes.push_back(piece(rng));
        ASSERT_TRUE(same_sheets(fed_in_pieces(stream, sizes), render::interpret(stream))) << "seed " << seed;
    }
}

// Every command whose length depends on its parameters, with data longer
// than the few bytes an interpreter keeps of a sequence still arriving, and
// printable bytes in that data that must not be struck: cut once at every
// place, and byte by byte.
TEST(fuzz, escape_sequences_cut_anywhere_give_the_sheets_of_the_whole)
{
    const auto counted = [](std::size_t n) {
        return std::string{static_cast<char>(n % 256), static_cast<char>(n / 256)};
    };
    const std::string data(300, 'X');
    const std::string nul(1, '\0');
    const std::string esc = "\x1b";
    // Each command, then the letter struck after it.
    const std::pair<std::string, char> commands[] = {
        {esc + "W1", 'w'},                                              // double width on
        {esc + "W0", 'b'},                                              // and off
        {esc + "K" + counted(300) + data, 'c'},                         // dot graphics: count, bytes
        {esc + "*" + nul + counted(300) + data, 'd'},                   // bit image: mode, columns
        {esc + "*\x21" + counted(100) + data, 'e'},                     // 24-pin: 3 bytes a column
        {esc + "(X" + counted(300) + data, 'f'},                        // extended command: count, bytes
        {esc + "." + nul + "\x01\x01\x01" + counted(2400) + data, 'g'}, // raster: 1 row of 2400 dots
        {esc + "D\x08\x10\x18" + nul, 'h'},                             // tab stops up to NUL
        {esc + "D" + std::string(40, 'Z'), 'i'},              // no NUL: 33 bytes at most; 7 Z are struck
        {esc + "C" + nul + "\x05", 'j'},                      // form length in inches
        {esc + "&" + nul + "AB" + std::string(24, 'Y'), 'k'}, // two user-defined characters
        {esc + esc, 'l'},                                     // an unknown code
    };
    std::string stream = "a";
    for (const auto& [command, letter] : commands)
        stream += command + letter;
    stream += esc;
    const render::page_model whole = render::interpret(stream);
    ASSERT_EQ(whole.pages.size(), 1u);
    std::string struck;
    for (const auto& g : whole.pages[0].glyphs)
        struck += g.ch;
    ASSERT_EQ(struck, "awbcdefghZZZZZZZijkl");
    for (std::size_t cut = 0; cut <= stream.size(); ++cut)
        ASSERT_TRUE(same_sheets(fed_in_pieces(stream, {cut}), whole)) << "cut at " << cut;
    ASSERT_TRUE(same_sheets(fed_in_pieces(stream, std::vector<std::size_t>(stream.size(), 1)), whole));
}

TEST(interpreter, hands_over_each_sheet_as_it_is_ejected)
{
    render::interpreter reader;
    reader.feed("one\ftw");
    EXPECT_EQ(reader.take_sheets().size(), 1u);
    EXPECT_EQ(reader.glyphs_in_printer(), 2u);
    reader.feed("o");
    EXPECT_TRUE(reader.take_sheets().empty());
    EXPECT_EQ(reader.glyphs_in_printer(), 3u);
    reader.finish();
    const auto last = reader.take_sheets();
    ASSERT_EQ(last.size(), 1u);
    EXPECT_EQ(test_support::page_text(last[0]), "two");
    EXPECT_EQ(reader.glyphs_in_printer(), 0u);
}

// A sheet handed back lends its memory to a sheet to come, never its glyphs.
TEST(interpreter, a_sheet_handed_back_brings_none_of_its_glyphs)
{
    render::interpreter reader;
    reader.feed("one\fthree\f");
    std::vector<render::page> sheets = reader.take_sheets();
    ASSERT_EQ(sheets.size(), 2u);
    reader.reuse(std::move(sheets[1]));
    reader.feed("two");
    EXPECT_EQ(reader.glyphs_in_printer(), 3u);
    reader.reuse(std::move(sheets[0]));
    reader.feed("\fx");
    reader.finish();
    sheets = reader.take_sheets();
    ASSERT_EQ(sheets.size(), 2u);
    EXPECT_EQ(test_support::page_text(sheets[0]), "two");
    EXPECT_EQ(test_support::page_text(sheets[1]), "x");
}

} // namespace
