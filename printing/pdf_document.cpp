#include "pdf_document.h"

#include "render/paper.h"

#include <vector>

namespace printing {
namespace {

render::pdf_info pdf_info_of(const document_info& info)
{
    return {info.title, info.subject, info.keywords, info.creator};
}

// The label stands on the form's last line but one, which no job prints
// on (the pages end with their footer on line 61, a key by line 55), at the
// left, small: inside the printable area of any paper, apart from the
// problems.
constexpr int label_line = 64;
constexpr double label_size_pt = 7;
constexpr double line_pt = render::points_per_inch / render::lines_per_inch;
constexpr double label_baseline_pt = 9;

} // namespace

std::string page_name(int index, int pages)
{
    return index < pages ? "page " + std::to_string(index + 1) + " of " + std::to_string(pages)
                         : std::string("answer key");
}

std::string label_text(const sheet_label& label, int index)
{
    std::string text =
        "Tallora - sheet " + std::to_string(label.seed) + " - " + page_name(index, label.pages);
    if (label.batch > 1)
        text += " - " + std::to_string(label.place) + " of " + std::to_string(label.batch);
    return text;
}

namespace {

render::page_note note_on(const render::paper& paper, const std::string& text)
{
    const render::form_placement at = render::place_form(paper);
    return {at.left, at.top + at.scale * (label_line * line_pt + label_baseline_pt), label_size_pt * at.scale,
            text};
}

} // namespace

pdf_document::pdf_document(const document_info& info, render::byte_sink out)
    : paper_(render::default_paper()), pdf_(paper_, pdf_info_of(info), std::move(out))
{
}

void pdf_document::start_job(const std::optional<sheet_label>& label)
{
    label_ = label;
    sheet_in_job_ = 0;
}

bool pdf_document::draw_ejected(std::string& error)
{
    for (render::page& sheet : printer_.take_sheets()) {
        std::vector<render::page_note> notes;
        // A page left blank, for two-sided printing, stays blank.
        if (label_ && !sheet.glyphs.empty())
            notes.push_back(note_on(paper_, label_text(*label_, sheet_in_job_)));
        ++sheet_in_job_;
        if (!pdf_.add(sheet, notes, error))
            return false;
        printer_.reuse(std::move(sheet));
    }
    return true;
}

bool pdf_document::feed(std::string_view bytes, std::string& error)
{
    printer_.feed(bytes);
    return draw_ejected(error);
}

bool pdf_document::finish(std::string& error)
{
    printer_.finish();
    return draw_ejected(error) && pdf_.finish(error);
}

} // namespace printing
