// Drawing the sheets of a page model as PDF and PNG with cairo.
//
// Glyphs come from the monospaced font fontconfig finds for "DejaVu Sans
// Mono" (bold glyphs from its bold face), each drawn in its 1/10-inch cell,
// or stretched to twice the width in double width. PDF text is real text
// that can be selected and searched. Every function answers false and fills
// `error` when it fails; functions that write files write a temporary file
// beside each target and rename it into place only when everything
// succeeded, so no partial file is ever left behind.
#pragma once

#include "render/page_model.h"
#include "render/paper.h"

#include <cstddef>
#include <string>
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

// A PDF with one page of `sheet` size for each sheet of the model. A model
// without sheets is an error ("nothing to print"): a PDF needs a page.
bool write_pdf(const page_model& model, const std::string& path, const paper& sheet, std::string& error,
               const pdf_info& info = {});
bool render_pdf(const page_model& model, const paper& sheet, std::string& pdf, std::string& error,
                const pdf_info& info = {});

// One PNG image of the sheet at index `index` (from 0).
bool render_png(const page_model& model, std::size_t index, const paper& sheet, double dpi, std::string& png,
                std::string& error);

// The file name of PNG page `number` (from 1) for the output path `path`:
// "out.png" gives "out-1.png", "out-2.png", ...
std::string png_page_path(const std::string& path, std::size_t number);

// One PNG file per sheet, named by png_page_path; either all of them are
// written or none. `written` receives the file names.
bool write_png_pages(const page_model& model, const std::string& path, const paper& sheet, double dpi,
                     std::vector<std::string>& written, std::string& error);

} // namespace render
