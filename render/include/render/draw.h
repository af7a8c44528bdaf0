// Drawing the sheets of a page model as PDF and PNG.
//
// Glyphs come from the monospaced font fontconfig finds for "DejaVu Sans
// Mono" (bold glyphs from its bold face), each drawn in its 1/10-inch cell,
// or stretched to twice the width in double width. PDFs are written by the
// renderer itself, with the font embedded: only the glyphs the document
// shows, and a map back to the characters, so that the text can be selected,
// searched and extracted as it was printed. The font must be TrueType, with
// a bold face of its own; if it is not, a PDF is refused with a reason that
// names the Debian package to install. PNG images are drawn by cairo, from
// any font. Every function answers false and fills `error` when it fails.
// Functions that write to a path take it as io::output_file does: a file is
// written beside its target and renamed into place only when everything
// succeeded, so no partial file is ever left behind; a device or FIFO is
// written into.
//
// A PDF's bytes depend only on what it shows: with SOURCE_DATE_EPOCH set to
// a number of seconds since 1970, that is its creation date (in UTC), and
// the same sheets give the same bytes. Without it the date is now, in local
// time.
#pragma once

#include "render/page_model.h"
#include "render/paper.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace render {

// Resolution of PNG pages unless a caller asks for another.
inline constexpr double default_png_dpi = 100;

// The document information of a PDF, as viewers show it under the
// document's properties. Empty fields are left out.
struct pdf_info {
    std::string title;
    std::string subject;
    std::string keywords;
    std::string creator; // the program that made the document
};

// Where drawn bytes go, a piece at a time. Answers 0, or the errno of a
// failure; that stops the drawing and its text becomes the error.
using byte_sink = std::function<int(std::string_view bytes)>;

// Text set on a PDF page besides the glyphs the printer struck, such as a
// label in the margin: UTF-8 in the regular face, which shows Latin, Greek
// and Cyrillic letters; a control character or a byte that starts no UTF-8
// character shows as '?'. A note given a width never runs wider: its size
// goes down as far as `min_size_pt`, and then its end is cut off and an
// ellipsis put in its place.
struct page_note {
    double x_pt = 0; // where its baseline starts, from the sheet's left edge
    double y_pt = 0; // and from its top edge
    double size_pt = 8;
    std::string text;
    double max_width_pt = 0; // 0: as wide as the text is
    double min_size_pt = 0;
};

// A PDF drawn a sheet at a time: each page goes out to the sink as soon as
// it is complete, so memory holds one sheet however long the document.
// Nothing reaches the sink before the first sheet.
class pdf_stream {
public:
    pdf_stream(const paper& sheet, const pdf_info& info, byte_sink out);
    ~pdf_stream();
    pdf_stream(const pdf_stream&) = delete;
    pdf_stream& operator=(const pdf_stream&) = delete;

    // Where the form stands on the pages added from now on; place_form()
    // of the sheet until this is called.
    void place(const form_placement& at);

    // Draws the next page, and `notes` on it. After a failure every call
    // fails.
    bool add(const page& sheet, std::string& error);
    bool add(const page& sheet, const std::vector<page_note>& notes, std::string& error);

    // Ends the document. A PDF needs a page: without one this is the error
    // "nothing to print".
    bool finish(std::string& error);

    std::size_t pages() const;

    // Whether the failure was the sink's: the bytes could not be written, as
    // against a sheet that could not be drawn (its font cannot be embedded).
    bool output_failed() const;

private:
    struct state;
    std::unique_ptr<state> state_;
};

// One sheet as a PNG image at `dpi` pixels to the inch (up to 1200).
bool draw_png(const page& sheet_glyphs, const paper& sheet, double dpi, const byte_sink& out,
              std::string& error);

// The file name of PNG page `number` (from 1) for the output path `path`:
// "out.png" gives "out-1.png", "out-2.png", ...
std::string png_page_path(const std::string& path, std::size_t number);

// PNG files for sheets that come one at a time, named by png_page_path for
// `path`. Each is drawn, written out and closed as its sheet comes, under
// a temporary name; commit() gives all of them their names. Until then a
// failure, or dropping the object, leaves none of them behind.
class png_pages {
public:
    png_pages(const std::string& path, const paper& sheet, double dpi);
    ~png_pages();
    png_pages(const png_pages&) = delete;
    png_pages& operator=(const png_pages&) = delete;

    // After a failure every call fails.
    bool add(const page& sheet_glyphs, std::string& error);

    // Names every file; `written` receives the names. Without a page this
    // is the error "nothing to print".
    bool commit(std::vector<std::string>& written, std::string& error);

    std::size_t pages() const;

private:
    struct state;
    std::unique_ptr<state> state_;
};

} // namespace render
