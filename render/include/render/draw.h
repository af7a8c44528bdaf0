// Drawing the sheets of a page model as PDF and PNG.
//
// Glyphs come from the monospaced font fontconfig finds for "DejaVu Sans
// Mono" (bold glyphs from its bold face), each drawn in its 1/10-inch cell,
// or stretched to twice the width in double width. PNG images are drawn by
// cairo. PDFs are written by the renderer itself, with the printable ASCII
// glyphs of the font embedded, which is many times faster than cairo's PDF
// surface; where the font is not TrueType, or its bold is one cairo makes
// up, cairo draws the PDF. Either way PDF text is real text that can be
// selected and searched. Every function answers false and fills
// `error` when it fails. Functions that write to a path take it as
// io::output_file does: a file is written beside its target and renamed
// into place only when everything succeeded, so no partial file is ever
// left behind; a device or FIFO is written into.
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

// A PDF drawn a sheet at a time: each page goes out to the sink as soon as
// it is complete, so memory holds one sheet however long the document.
// Nothing reaches the sink before the first sheet.
class pdf_stream {
public:
    pdf_stream(const paper& sheet, const pdf_info& info, byte_sink out);
    ~pdf_stream();
    pdf_stream(const pdf_stream&) = delete;
    pdf_stream& operator=(const pdf_stream&) = delete;

    // Draws the next page. After a failure every call fails.
    bool add(const page& sheet, std::string& error);

    // Ends the document. A PDF needs a page: without one this is the error
    // "nothing to print".
    bool finish(std::string& error);

    std::size_t pages() const;

private:
    struct state;
    std::unique_ptr<state> state_;
};

// A PDF with one page of `sheet` size for each sheet of the model. A model
// without sheets is an error ("nothing to print"): a PDF needs a page.
bool write_pdf(const page_model& model, const std::string& path, const paper& sheet, std::string& error,
               const pdf_info& info = {});
bool render_pdf(const page_model& model, const paper& sheet, std::string& pdf, std::string& error,
                const pdf_info& info = {});

// One sheet as a PNG image at `dpi` pixels to the inch (up to 1200).
bool draw_png(const page& sheet_glyphs, const paper& sheet, double dpi, const byte_sink& out,
              std::string& error);

// One PNG image of the sheet at index `index` (from 0).
bool render_png(const page_model& model, std::size_t index, const paper& sheet, double dpi, std::string& png,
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

// One PNG file per sheet, named by png_page_path; either all of them are
// written or none. `written` receives the file names.
bool write_png_pages(const page_model& model, const std::string& path, const paper& sheet, double dpi,
                     std::vector<std::string>& written, std::string& error);

} // namespace render
