// TrueType font files cut down to the glyphs a document uses, for embedding
// in a PDF. Only the renderer uses this.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace render::truetype {

// What a PDF font descriptor says about a font, in font units.
struct metrics {
    int units_per_em = 1000;
    int x_min = 0, y_min = 0, x_max = 0, y_max = 0; // the bounding box of all glyphs
    int ascender = 0;
    int descender = 0; // negative below the baseline
    int cap_height = 0;
};

// The face `index` of a TrueType file or collection (`file` is its whole
// content), with the outlines of every glyph but `glyphs` (and the glyphs
// they are built from) taken out. Glyph numbers stay as they were; the
// tables a PDF reader needs to draw the font (head, hhea, maxp, hmtx, loca,
// glyf, cmap, cvt, fpgm, prep, OS/2, post) are kept. Answers false with the
// reason for a file that is not a TrueType font or is damaged.
bool subset(std::string_view file, unsigned index, const std::vector<unsigned>& glyphs, std::string& font,
            metrics& about, std::string& error);

} // namespace render::truetype
