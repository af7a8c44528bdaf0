// PDF documents of printed text, written by the renderer itself: each page
// goes out as soon as it is complete; the fonts, cut down to the characters
// the whole document shows, the page tree and the cross-reference table at
// the end. Only the renderer uses this.
#pragma once

#include "fonts.h"
#include "render/draw.h"
#include "render/page_model.h"
#include "render/paper.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace render {

// Where glyphs sit on the form, in points: a cell is 1/10 inch wide, a line
// 1/6 inch high. The baseline sits low enough in its line for capitals to
// fill most of it, and high enough for descenders and the underscore to end
// inside it.
inline constexpr double cell_width_pt = points_per_inch / columns_per_inch;
inline constexpr double line_height_pt = points_per_inch / lines_per_inch;
inline constexpr double baseline_pt = 9.6;

// The face of a style (bold or not), asked for the first time a document
// shows a character in that style: nullptr with the reason when there is
// none to embed. A face given must outlive the writer.
using face_finder = std::function<const embeddable_face*(bool bold, std::string& error)>;

class pdf_writer {
public:
    // `out` must outlive the writer.
    pdf_writer(const paper& sheet, const pdf_info& info, face_finder faces, const byte_sink& out);
    ~pdf_writer();
    pdf_writer(const pdf_writer&) = delete;
    pdf_writer& operator=(const pdf_writer&) = delete;

    // Each answers false with the reason of the first failure (the text of
    // the sink's errno, or why a face cannot be embedded), after which
    // nothing more is written.
    bool add(const page& sheet, const std::vector<page_note>& notes, std::string& error);
    // Where the form stands on the pages added from now on: place_form()
    // of the sheet until this is called.
    void place(const form_placement& at);
    bool finish(std::string& error); // needs a page

    // Whether the failure was the sink's.
    bool output_failed() const;

private:
    struct state;
    std::unique_ptr<state> state_;
};

} // namespace render
