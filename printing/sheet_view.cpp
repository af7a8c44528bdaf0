#include "printing/sheet_view.h"

#include "render/page_model.h"

namespace printing {
namespace {

// Strikes one glyph on its cells. A character struck over underscores, or
// underscores struck over a character, is that character underlined, as on
// the paper; otherwise the first character struck on a cell shows.
void strike(view_line& line, const render::glyph& g)
{
    if (g.column < 0 || g.column + g.width > view_columns)
        return;
    view_cell& cell = line[static_cast<std::size_t>(g.column)];
    const bool blank = cell.ch == ' ' && !cell.covered;
    if (g.ch == '_') {
        if (blank)
            cell.ch = '_';
        else if (cell.ch != '_')
            cell.underlined = true;
    } else if (blank || cell.ch == '_') {
        cell.underlined = cell.ch == '_' || cell.underlined;
        cell.ch = g.ch;
    } else {
        return;
    }
    if (g.width == 2) {
        cell.wide = true;
        view_cell& right = line[static_cast<std::size_t>(g.column + 1)];
        right = view_cell{};
        right.covered = true;
    }
}

} // namespace

std::vector<view_sheet> view_sheets(std::string_view bytes)
{
    std::vector<view_sheet> sheets;
    for (const render::page& page : render::interpret(bytes).pages) {
        view_sheet& sheet = sheets.emplace_back();
        sheet.lines.resize(view_lines);
        for (const render::glyph& g : page.glyphs)
            if (g.line >= 0 && g.line < view_lines)
                strike(sheet.lines[static_cast<std::size_t>(g.line)], g);
    }
    return sheets;
}

} // namespace printing
