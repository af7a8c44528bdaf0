// A PDF of printer bytes, drawn a sheet at a time as the bytes come, so
// that memory holds one sheet whatever the length of the document.
// Internal to the printing layer.
#pragma once

#include "printing/printer.h"
#include "render/draw.h"
#include "render/page_model.h"
#include "render/paper.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace printing {

class pdf_document {
public:
    // `out` gets the document's bytes; it answers 0 or an errno.
    pdf_document(const document_info& info, render::byte_sink out);

    // The sheets that the bytes from now on complete are a job's, and carry
    // `label` (none: no label).
    void start_job(const std::optional<sheet_label>& label);

    // Draws every sheet the bytes complete. False, with the reason, once
    // anything failed.
    bool feed(std::string_view bytes, std::string& error);

    // The last sheet and the end of the document; "nothing to print" when
    // no sheet was printed.
    bool finish(std::string& error);

private:
    bool draw_ejected(std::string& error);

    render::paper paper_;
    render::interpreter printer_;
    render::pdf_stream pdf_;
    std::optional<sheet_label> label_;
    render::form_placement at_;
    int sheet_in_job_ = 0;
};

} // namespace printing
