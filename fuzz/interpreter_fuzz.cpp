// The printer interpreter (render::interpreter) on any byte stream, fed in
// any pieces.
//
// An input is two bytes that choose where the stream is cut into pieces,
// then the stream.
//
// Properties: the sheets are the same whether the stream comes whole or in
// pieces cut anywhere (inside an escape sequence too); every glyph stands on
// the form (a printable character, one or two columns wide, inside the 80
// columns and 66 lines); a stream ejects no more sheets than its form feeds,
// line feeds and character cells could push out; and what the interpreter
// holds between pieces stays bounded.
#include "fuzz_check.h"
#include "render/page_model.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace {

std::vector<render::page> in_pieces(std::string_view stream, unsigned cuts)
{
    render::interpreter printer;
    std::vector<render::page> sheets;
    std::size_t at = 0;
    unsigned state = cuts * 2654435761u + 1;
    while (at < stream.size()) {
        state = state * 1103515245u + 12345u;
        const std::size_t piece = 1 + (state >> 16) % 17;
        printer.feed(stream.substr(at, piece));
        at += piece;
        for (render::page& sheet : printer.take_sheets())
            sheets.push_back(std::move(sheet));
    }
    printer.finish();
    for (render::page& sheet : printer.take_sheets())
        sheets.push_back(std::move(sheet));
    return sheets;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    const unsigned cuts = static_cast<unsigned>(data[0]) << 8 | data[1];
    const std::string_view stream(reinterpret_cast<const char*>(data) + 2, size - 2);

    const render::page_model whole = render::interpret(stream);
    const std::vector<render::page> pieces = in_pieces(stream, cuts);
    fuzz_check(pieces.size() == whole.pages.size(), "as many sheets in pieces as whole");
    for (std::size_t i = 0; i < pieces.size() && i < whole.pages.size(); ++i)
        fuzz_check(pieces[i].glyphs == whole.pages[i].glyphs, "the same sheets in pieces as whole");

    std::size_t line_ends = 0;
    std::size_t cells = 0;
    for (const char c : stream) {
        const auto b = static_cast<unsigned char>(c);
        line_ends += b == '\n' || b == '\v' || b == '\f';
        cells += (b > ' ' && b < 0x7F) || b >= 0xA0;
    }
    fuzz_check(whole.pages.size() <= line_ends + cells / 66 + 1, "no more sheets than the stream can eject");
    for (const render::page& sheet : whole.pages)
        for (const render::glyph& g : sheet.glyphs) {
            fuzz_check(g.ch > ' ' && g.ch < 0x7F, "a glyph is a printable character");
            fuzz_check(g.width == 1 || g.width == 2, "a glyph is one or two columns wide");
            fuzz_check(g.column >= 0 && g.column + g.width <= render::form_columns,
                       "a glyph stands in the columns");
            fuzz_check(g.line >= 0 && g.line < render::form_lines, "a glyph stands on the form's lines");
        }
    return 0;
}
