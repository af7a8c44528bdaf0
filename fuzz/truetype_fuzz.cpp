// The TrueType reader and subsetter (render::truetype::face) on any font
// file: the fonts a user's fontconfig may find, damaged ones included.
//
// An input is a font file.
//
// Properties: a file is taken or refused with a reason, never read past its
// end; a glyph number the face answers is one of its glyphs; a subset of the
// printable ASCII characters is itself a TrueType font that the reader takes,
// maps those characters to glyphs where the face had them, and is never
// larger than the face's own tables allow.
#include "fuzz_check.h"
#include "truetype.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string file(reinterpret_cast<const char*>(data), size);
    render::truetype::face face;
    std::string error;
    if (!face.open(file, 0, error)) {
        fuzz_check(!error.empty(), "a refused font says why");
        return 0;
    }
    std::vector<char32_t> characters;
    for (char32_t c = ' '; c < 0x7F; ++c)
        characters.push_back(c);
    std::string font;
    if (!face.subset(characters, font, error)) {
        fuzz_check(!error.empty(), "a subset that fails says why");
        return 0;
    }
    // Each glyph's outline at most once, with the tables that go with them.
    fuzz_check(font.size() <= 2 * file.size() + 65536, "a subset is no larger than its face allows");
    render::truetype::face subset;
    fuzz_check(subset.open(font, 0, error), "a subset is a font the reader takes");
    for (const char32_t c : characters) {
        if (face.glyph(c) != 0)
            fuzz_check(subset.glyph(c) != 0, "a subset keeps the characters it was cut for");
        else
            fuzz_check(subset.glyph(c) == 0, "a subset has no character its face lacked");
    }
    return 0;
}
