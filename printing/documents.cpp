/*
 * Turns printer bytes into a PDF, fed piece by piece through a forwarding wrapper, or into a PNG
 * of one sheet. Counting sheets and drawing a PNG each interpret the whole input afresh on every
 * call.
 */
#include "printing/documents.h"

#include "pdf_document.h"
#include "render/draw.h"
#include "render/page_model.h"
#include "render/paper.h"

namespace printing {

pdf_output::pdf_output(const document_info& info, byte_sink out)
    : document_(std::make_unique<pdf_document>(info, std::move(out)))
{
}

// Defined here because unique_ptr needs the complete pdf_document to delete it.
pdf_output::~pdf_output() = default;

void pdf_output::start_job(const std::optional<sheet_label>& label) { document_->start_job(label); }

bool pdf_output::feed(std::string_view bytes, std::string& error) { return document_->feed(bytes, error); }

bool pdf_output::finish(std::string& error) { return document_->finish(error); }

std::size_t sheet_count(std::string_view bytes) { return render::interpret(bytes).pages.size(); }

bool sheet_png(std::string_view bytes, std::size_t index, double dpi, const byte_sink& out,
               std::string& error)
{
    const render::page_model model = render::interpret(bytes);
    // The index counts from 0 but the message from 1: index 3 of three sheets gives "no sheet 4
    // (there are 3)".
    if (index >= model.pages.size()) {
        error = "no sheet " + std::to_string(index + 1) + " (there are " +
                std::to_string(model.pages.size()) + ")";
        return false;
    }
    return render::draw_png(model.pages[index], render::default_paper(), dpi, out, error);
}

std::string default_paper_name() { return render::default_paper().name; }

} // namespace printing
