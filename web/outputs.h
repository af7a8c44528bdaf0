// What a recipe's URL gives: the sheets as JSON for the page, as a PDF and
// as pictures, each with the ETag that names it. Private to the web layer.
#pragma once

#include "run/run.h"
#include "web/site.h"
#include "worksheet/sheet.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace web {

// The ETag of the answer `kind` ("json", "pdf", "png3", ...) for a recipe:
// the program's version and the paper are part of it.
std::string etag_of(std::string_view kind, const worksheet::recipe& recipe, const run::layout& paper);

// A URL without a seed names no fixed sheet: it is sent on to one that does.
response to_fixed_sheet(const request& r, worksheet::recipe recipe, const run::layout& paper);

// The run as the page shows it: its query, the command that prints it, its
// PDFs and a picture of each sheet of paper.
std::string sheet_json(const worksheet::recipe& recipe, const run::layout& paper);

// The PDF that `tallora print -o FILE.pdf` writes for the same recipe: one
// document of every job, with the run's document information. With the
// keys apart, /sheet.pdf is FILE.pdf and /keys.pdf is FILE-keys.pdf.
response sheet_pdf(const worksheet::recipe& recipe, const run::layout& paper, run::pdf_file which);

// The picture of sheet of paper `number` of the run, counted from 1.
response sheet_png(const worksheet::recipe& recipe, std::size_t number);

// "/sheet/12.png": 12; 0 for anything else.
std::size_t picture_number(std::string_view path);

} // namespace web
