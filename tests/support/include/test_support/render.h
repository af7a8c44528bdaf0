// Whole documents drawn in memory or into files, and the text of a sheet,
// for tests and benchmarks to look at; the program itself draws a sheet at
// a time (render::pdf_stream, render::png_pages).
#pragma once

#include "render/draw.h"
#include "render/page_model.h"
#include "render/paper.h"

#include <cstddef>
#include <string>
#include <vector>

namespace test_support {

// A PDF with one page of `sheet` size for each sheet of the model, into
// `pdf` or into the file `path` (written whole or not at all). A model
// without sheets is an error ("nothing to print"): a PDF needs a page.
bool render_pdf(const render::page_model& model, const render::paper& sheet, std::string& pdf,
                std::string& error, const render::pdf_info& info = {});
bool write_pdf(const render::page_model& model, const std::string& path, const render::paper& sheet,
               std::string& error, const render::pdf_info& info = {});

// One PNG image of the sheet at index `index` (from 0).
bool render_png(const render::page_model& model, std::size_t index, const render::paper& sheet, double dpi,
                std::string& png, std::string& error);

// One PNG file per sheet, named by render::png_page_path; either all of
// them are written or none. `written` receives the file names.
bool write_png_pages(const render::page_model& model, const std::string& path, const render::paper& sheet,
                     double dpi, std::vector<std::string>& written, std::string& error);

// The text of one line of a sheet on a grid of `pitch` tenths of an inch
// (1 for 10 cpi, 2 for 5 cpi): a glyph appears at index column / pitch.
// Where glyphs overprint, the one struck first shows. Trailing blanks are
// trimmed. Lines outside the sheet read as empty.
std::string line_text(const render::page& sheet, int line, int pitch = 1);

// The whole sheet as line_text lines joined by '\n', without the empty lines
// at its end.
std::string page_text(const render::page& sheet, int pitch = 1);

} // namespace test_support
