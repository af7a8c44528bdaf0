// PDF documents of printed text, written by the renderer itself: each page
// goes out as soon as it is complete, and the fonts, the page tree and the
// cross-reference table at the end. Only the renderer uses this.
#pragma once

#include "render/draw.h"
#include "render/page_model.h"
#include "render/paper.h"
#include "truetype.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace render {

// Where glyphs sit on the form, in points: a cell is 1/10 inch wide, a line
// 1/6 inch high. The baseline sits low enough in its line for capitals to
// fill most of it, and high enough for descenders and the underscore to end
// inside it.
inline constexpr double cell_width_pt = points_per_inch / columns_per_inch;
inline constexpr double line_height_pt = points_per_inch / lines_per_inch;
inline constexpr double baseline_pt = 9.6;

// A TrueType face as a PDF embeds it: its printable ASCII glyphs, under
// WinAnsiEncoding, each advancing one cell.
struct pdf_font {
    std::string name;      // PostScript name, as PDF names may spell it
    std::string file;      // the subset font program, deflated
    std::size_t file_size; // its size before deflating
    truetype::metrics about;
    double advance; // of every character, in thousandths of the em: a cell
};

class pdf_writer {
public:
    // The fonts and `out` must outlive the writer.
    pdf_writer(const paper& sheet, const pdf_info& info, const pdf_font& regular, const pdf_font& bold,
               const byte_sink& out);
    ~pdf_writer();
    pdf_writer(const pdf_writer&) = delete;
    pdf_writer& operator=(const pdf_writer&) = delete;

    // Each answers 0, or the errno of the first failure, after which
    // nothing more is written.
    int add(const page& sheet);
    int finish(); // needs a page

    std::size_t pages() const;

private:
    struct state;
    std::unique_ptr<state> state_;
};

// Deflates `font` into a pdf_font.
bool make_pdf_font(const std::string& postscript_name, const std::string& font,
                   const truetype::metrics& about, double advance, pdf_font& out, std::string& error);

} // namespace render
