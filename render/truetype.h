// TrueType faces as a PDF embeds them: what a font descriptor says about a
// face, and the face's font program cut down to the glyphs a document uses.
// Only the renderer uses this.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace render::truetype {

// What a PDF font descriptor says about a face, in font units.
struct metrics {
    int units_per_em = 1000;
    int x_min = 0, y_min = 0, x_max = 0, y_max = 0; // the bounding box of all glyphs
    int ascender = 0;
    int descender = 0;  // negative below the baseline
    int cap_height = 0; // OS/2's, or else the top of 'H'
    bool fixed_pitch = false;
};

// One face of a TrueType font file or collection.
class face {
public:
    // Takes face `index` of `file`, the whole content of a font file. A file
    // that is not a TrueType font (CFF outlines, a bitmap or Type 1 font),
    // that lacks a Unicode character map or is damaged answers false, with
    // the reason as it follows "the font": "is not a TrueType font".
    bool open(std::string file, unsigned index, std::string& error);

    // The glyph of character `c` in the face's Unicode map; 0, .notdef, for
    // a character the face lacks.
    unsigned glyph(char32_t c) const;

    // How far a glyph advances, in font units.
    int advance(unsigned glyph) const;

    const metrics& about() const { return about_; }

    // The face's font program with the glyphs of `characters` only. Glyph 0
    // stays .notdef; the glyphs of the characters follow in the order given,
    // then the glyphs composite ones are built from. The tables are those a
    // PDF reader draws with (head, hhea, maxp, hmtx, loca, glyf), a Windows
    // Unicode map of the characters (cmap) and post without glyph names.
    // Hinting is left out, its tables and each glyph's instructions: PDF
    // readers draw without it (poppler draws the same pixels either way),
    // and it made the PDF of a one-page job 70% larger. Answers false
    // with the reason, as open() does, for a damaged composite glyph.
    bool subset(const std::vector<char32_t>& characters, std::string& font, std::string& error) const;

private:
    struct table {
        std::size_t offset = 0;
        std::size_t length = 0;
    };
    std::string_view table_bytes(std::uint32_t tag) const;
    std::string_view glyph_data(unsigned glyph) const;

    std::string file_;
    std::map<std::uint32_t, table> tables_;
    std::vector<std::size_t> glyph_offsets_; // into glyf, one more than there are glyphs
    std::size_t unicode_map_ = 0;            // the offset of the cmap subtable in the file
    unsigned horizontal_metrics_ = 0;        // long entries in hmtx
    metrics about_;
};

} // namespace render::truetype
