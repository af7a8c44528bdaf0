// Arbitrary byte streams: the interpreter always finishes, and what it
// places stays on the form.

#include "render/draw.h"
#include "render/page_model.h"

#include <cstdint>
#include <random>
#include <string>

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
            EXPECT_TRUE(render::render_pdf(model, a4, pdf, error)) << "seed " << seed << ": " << error;
        }
    }
}

} // namespace
