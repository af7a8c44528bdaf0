#include "preview.h"

#include "form/form_screen.h"
#include "keys/pc_key.h"
#include "options/form_text.h"
#include "platform/keyboard.h"
#include "platform/palette.h"
#include "platform/screen.h"
#include "platform/wn.h"
#include "printing/printer.h"
#include "printing/sheet_view.h"
#include "run/words.h"
#include "worksheet/worksheet_pages.h"

#include <algorithm>
#include <string>
#include <vector>

namespace form {
namespace {

constexpr int paper = platform::palette::paper;
constexpr int frame = platform::palette::frame;
constexpr int note = platform::palette::value;
constexpr int divider = platform::palette::frame; // between two sheets
// The window lies over the form below its clock row, which keeps running.
constexpr int window_top = 2;
constexpr int width = 78;
constexpr int height = 21;
// The help row stands above the window's last row, which lies on the row a
// terminal of 24 lines leaves out, and is blank.
constexpr int help_row = height - 2;
constexpr int body_top = 1;
constexpr int body_rows = help_row - body_top;
// The printer's line is 80 columns, two more than the window shows.
constexpr int widest_shift = printing::view_columns - width;

// A row of the preview: a line of a sheet, the divider before a sheet, or
// a row of the heading a PDF sets above the sheet's lines.
constexpr int divider_row = -1;
constexpr int heading_row = -2;
constexpr int title_row = -3;

struct preview_row {
    int sheet = 0;
    int line = divider_row; // or one of the rows above
};

// "Page 2 of 3" for a worksheet page, "Answer key" for the sheet after them.
std::string sheet_name(int index, int pages)
{
    if (index <= pages)
        return run::capitalised(printing::page_name(index, pages));
    return "Sheet " + std::to_string(index + 1);
}

// One printer cell in one screen column, as the paper shows it: a
// double-width character, then a blank for its right half. Full-width forms
// would say the same in half the columns, but terminals and curses disagree
// on how wide those are, and a disagreement shifts the rest of the row.
struct shown_cell {
    char ch;
    bool underlined;
};

shown_cell shown(const printing::view_line& cells, int column)
{
    const printing::view_cell& cell = cells[static_cast<std::size_t>(column)];
    if (!cell.covered)
        return {cell.ch, cell.underlined};
    // The right half is underlined with the character it belongs to, and
    // under a double-width underscore, which is one line across both.
    const printing::view_cell& left = cells[static_cast<std::size_t>(column - 1)];
    return {' ', left.underlined || left.ch == '_'};
}

class preview {
public:
    preview(const worksheet::sheet& sheet, const std::optional<printing::sheet_label>& label)
        : sheet_(sheet), label_(label), sheets_(printing::view_sheets(worksheet::sheet_bytes(sheet)))
    {
        for (int s = 0; s < static_cast<int>(sheets_.size()); ++s) {
            if (s > 0)
                rows_.push_back({s, divider_row});
            if (label_) {
                rows_.push_back({s, heading_row});
                rows_.push_back({s, title_row});
            }
            for (int line = 0; line < printing::view_lines; ++line)
                rows_.push_back({s, line});
        }
        window_ = platform::wn_create(0, window_top, 0, width, height, paper, frame);
        platform::set_too_small_esc_hint("Esc closes the preview");
        platform::wn_title(window_, " Preview ");
    }
    ~preview()
    {
        platform::wn_close(window_);
        platform::set_too_small_esc_hint(nullptr);
    }
    preview(const preview&) = delete;
    preview& operator=(const preview&) = delete;

    preview_choice run()
    {
        for (;;) {
            draw();
            while (!platform::key_waiting()) {
                form::refresh_clock();
                platform::wait_for_key_or_next_second();
            }
            const int last_top = std::max(0, static_cast<int>(rows_.size()) - body_rows);
            switch (platform::read_key()) {
            case pc_key::esc: return preview_choice::close;
            case pc_key::f10: return preview_choice::print;
            case pc_key::up: top_ = std::max(0, top_ - 1); break;
            case pc_key::down: top_ = std::min(last_top, top_ + 1); break;
            case pc_key::page_up: top_ = std::max(0, top_ - body_rows); break;
            case pc_key::page_down: top_ = std::min(last_top, top_ + body_rows); break;
            case pc_key::home: top_ = 0; break;
            case pc_key::end: top_ = std::min(last_top, last_sheet_top()); break;
            case pc_key::left: shift_ = 0; break;
            case pc_key::right: shift_ = widest_shift; break;
            default: break;
            }
        }
    }

private:
    int pages() const { return static_cast<int>(sheet_.pages.size()); }

    // The first row of the last sheet, the answer key's.
    int last_sheet_top() const
    {
        int row = static_cast<int>(rows_.size());
        while (row > 0 && rows_[static_cast<std::size_t>(row - 1)].sheet == rows_.back().sheet)
            --row;
        return row;
    }

    void draw()
    {
        const int showing = rows_.empty() ? 0 : rows_[static_cast<std::size_t>(top_)].sheet;
        std::string status = " Sheet " + std::to_string(sheet_.seed) + "   " + sheet_name(showing, pages());
        status.resize(width, ' ');
        platform::wn_putsa(window_, 0, 0, status.c_str(), note);
        for (int row = 0; row < body_rows; ++row)
            draw_row(body_top + row, static_cast<std::size_t>(top_ + row));
        std::string help = " Up Down PgUp PgDn Home End: scroll   F10: print this sheet   Esc: back";
        help.resize(width, ' ');
        platform::wn_putsa(window_, help_row, 0, help.c_str(), note);
    }

    void draw_row(int row, std::size_t index)
    {
        if (index >= rows_.size()) {
            platform::wn_putsa(window_, row, 0, std::string(width, ' ').c_str(), paper);
            return;
        }
        const preview_row& r = rows_[index];
        if (r.line == heading_row || r.line == title_row) {
            const std::string text =
                r.line == heading_row ? printing::heading_text(*label_, r.sheet) : label_->title;
            platform::wn_putsa(window_, row, 0, options::form_row_text(text, width).c_str(), note);
            return;
        }
        if (r.line == divider_row) {
            std::string name = " ";
            name += sheet_name(r.sheet, pages());
            name += ' ';
            std::string line(width, '-');
            line.replace(static_cast<std::size_t>(width - static_cast<int>(name.size())) / 2, name.size(),
                         name);
            platform::wn_putsa(window_, row, 0, line.c_str(), divider);
            return;
        }
        const printing::view_line& cells =
            sheets_[static_cast<std::size_t>(r.sheet)].lines[static_cast<std::size_t>(r.line)];
        // Runs of plain and of underlined text, each written in one piece.
        const int end = shift_ + width; // within the line: widest_shift + width columns
        for (int c = shift_; c < end;) {
            const int start = c;
            const bool underlined = shown(cells, c).underlined;
            std::string text;
            for (; c < end && shown(cells, c).underlined == underlined; ++c)
                text += shown(cells, c).ch;
            platform::wn_putsa(window_, row, start - shift_, text.c_str(),
                               underlined ? paper | platform::wn_underline : paper);
        }
    }

    const worksheet::sheet& sheet_;
    const std::optional<printing::sheet_label>& label_;
    std::vector<printing::view_sheet> sheets_;
    std::vector<preview_row> rows_;
    platform::wn_handle window_ = nullptr;
    int top_ = 0;
    int shift_ = 0;
};

} // namespace

preview_choice show_preview(const worksheet::sheet& sheet, const std::optional<printing::sheet_label>& label)
{
    return preview(sheet, label).run();
}

} // namespace form
