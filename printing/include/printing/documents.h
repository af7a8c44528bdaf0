// Documents and pictures of printer bytes for a face that serves them
// rather than printing them: a PDF drawn exactly as an output PDF (-o
// FILE.pdf) is, and one sheet as a PNG picture.
#pragma once

#include "printing/printer.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace printing {

// Where drawn bytes go, a piece at a time. Answers 0, or the errno of a
// failure, which stops the drawing.
using byte_sink = std::function<int(std::string_view bytes)>;

class pdf_document;

// A PDF of printer bytes, drawn a sheet at a time as they come, by the same
// drawing as the output PDF of a run: the same bytes and the same document
// information make the same document, byte for byte.
class pdf_output {
public:
    pdf_output(const document_info& info, byte_sink out);
    ~pdf_output();
    pdf_output(const pdf_output&) = delete;
    pdf_output& operator=(const pdf_output&) = delete;

    // The bytes from now on are a job's, whose pages carry `label` (none:
    // no label), as in an output PDF.
    void start_job(const std::optional<sheet_label>& label);

    // False, with the reason, once anything failed.
    bool feed(std::string_view bytes, std::string& error);
    bool finish(std::string& error);

private:
    std::unique_ptr<pdf_document> document_;
};

// How many sheets `bytes` print.
std::size_t sheet_count(std::string_view bytes);

// The PNG picture of sheet `index` (from 0) of those `bytes` print, on the
// system's default paper at `dpi` pixels to the inch. False, with the
// reason, when there is no such sheet or drawing fails.
bool sheet_png(std::string_view bytes, std::size_t index, double dpi, const byte_sink& out,
               std::string& error);

// The name of the paper PDFs and pictures are drawn on ("a4", "letter"):
// the system's default, as for every PDF the program writes.
std::string default_paper_name();

} // namespace printing
