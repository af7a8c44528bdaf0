#include "pdf_document.h"

#include "io/utf8.h"
#include "render/paper.h"

#include <algorithm>
#include <vector>

namespace printing {
namespace {

render::pdf_info pdf_info_of(const document_info& info)
{
    return {info.title, info.subject, info.keywords, info.creator};
}

// The label stands on the form's last line but one, which no job prints
// on (the pages end with their footer on line 61, a key by line 55), at the
// left: inside the printable area of any paper, apart from the problems.
// Its size is the sheet's, not the form's, so that it stays easy to read
// where the form is drawn smaller; on a paper so small that the form's
// last lines are narrower than it, it shrinks with them.
constexpr int label_line = 64;
constexpr double label_size_pt = 8.5;
constexpr double line_pt = render::points_per_inch / render::lines_per_inch;
constexpr double label_baseline_pt = 9;
// Room below the last line a job prints on (62 lines down) for the label's
// capitals, in the form's points, and below the label for its descenders.
constexpr double label_room_above_pt = label_line * line_pt + label_baseline_pt - 62 * line_pt;
constexpr double label_room_below_pt = render::form_height_pt - label_line * line_pt - label_baseline_pt;
// How far DejaVu Sans Mono reaches above and below its baseline, in sizes.
constexpr double font_ascent = 0.93;
constexpr double font_descent = 0.24;

// The heading above the form: the title just above its first line, the
// name line (or "Answer key") above the title, in a band kept free at the
// top of the sheet. A title too wide for the form shrinks, then is cut.
constexpr double heading_band_pt = 36;
constexpr double title_size_pt = 12;
constexpr double title_min_size_pt = 8;
constexpr double title_baseline_pt = 6; // above the form's top
constexpr double heading_size_pt = 10;
constexpr double heading_baseline_pt = 22; // above the form's top

const char* const name_line = "Name ______________________________   Date ______________";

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

std::string heading_text(const sheet_label& label, int index)
{
    return index < label.pages ? name_line : "Answer key";
}

bool title_shows(std::string_view text)
{
    if (text.empty())
        return false;
    while (!text.empty()) {
        const io::utf8_char c = io::first_utf8_char(text);
        if (!c.valid || c.code < 0x20 || (c.code >= 0x7F && c.code < 0xA0))
            return false;
        text.remove_prefix(c.length);
    }
    return true;
}

namespace {

std::vector<render::page_note> notes_on(const render::form_placement& at, const sheet_label& label, int index)
{
    const double width = render::form_width_pt * at.scale;
    const double label_size = std::min({label_size_pt, at.scale * label_room_above_pt / font_ascent,
                                        at.scale * label_room_below_pt / font_descent});
    return {
        {at.left, at.top - heading_baseline_pt, heading_size_pt, heading_text(label, index), width},
        {at.left, at.top - title_baseline_pt, title_size_pt, label.title, width, title_min_size_pt},
        {at.left, at.top + at.scale * (label_line * line_pt + label_baseline_pt), label_size,
         label_text(label, index), width},
    };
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
    at_ = render::place_form(paper_, label ? heading_band_pt : 0);
    pdf_.place(at_);
}

bool pdf_document::draw_ejected(std::string& error)
{
    for (render::page& sheet : printer_.take_sheets()) {
        std::vector<render::page_note> notes;
        // A page left blank, for two-sided printing, stays blank.
        if (label_ && !sheet.glyphs.empty())
            notes = notes_on(at_, *label_, sheet_in_job_);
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
