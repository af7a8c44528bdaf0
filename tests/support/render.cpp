/*
 * Draws whole page models by driving the program's sheet-at-a-time renderers, and reads the glyphs
 * of a sheet back as text. Each PDF or PNG function feeds the sheets in order and then finishes or
 * commits; an earlier failure returns with the reason in error. The sinks that gather bytes in
 * memory answer 0, which stands for success, as it does for the output file.
 */
#include "test_support/render.h"

#include "io/output_file.h"

#include <algorithm>
#include <cstring>

namespace test_support {

bool render_pdf(const render::page_model& model, const render::paper& sheet, std::string& pdf,
                std::string& error, const render::pdf_info& info)
{
    pdf.clear();
    render::pdf_stream document(sheet, info, [&pdf](std::string_view bytes) {
        pdf.append(bytes);
        return 0;
    });
    for (const render::page& p : model.pages) {
        if (!document.add(p, error))
            return false;
    }
    return document.finish(error);
}

bool write_pdf(const render::page_model& model, const std::string& path, const render::paper& sheet,
               std::string& error, const render::pdf_info& info)
{
    // Checked before the file is opened, so a model without sheets touches nothing on disk.
    if (model.pages.empty()) {
        error = "nothing to print";
        return false;
    }
    io::output_file file;
    if (const int problem = file.open(path); problem != 0) {
        error = "cannot write " + path + ": " + std::strerror(problem);
        return false;
    }
    render::pdf_stream document(sheet, info, [&file](std::string_view bytes) { return file.write(bytes); });
    std::string reason;
    for (const render::page& p : model.pages) {
        // A failed add ends the loop without returning: finish decides the result, in the one
        // place that puts the path before the reason.
        if (!document.add(p, reason))
            break;
    }
    if (!document.finish(reason)) {
        error = "cannot write " + path + ": " + reason;
        return false;
    }
    // Reached only with a finished document; the returns above leave the file uncommitted.
    if (const int problem = file.commit(); problem != 0) {
        error = "cannot write " + path + ": " + std::strerror(problem);
        return false;
    }
    return true;
}

bool render_png(const render::page_model& model, std::size_t index, const render::paper& sheet, double dpi,
                std::string& png, std::string& error)
{
    png.clear();
    if (index >= model.pages.size()) {
        // The message counts from 1: index 2 in a model of two sheets gives "no sheet 3".
        error = "no sheet " + std::to_string(index + 1);
        return false;
    }
    return render::draw_png(
        model.pages[index], sheet, dpi,
        [&png](std::string_view bytes) {
            png.append(bytes);
            return 0;
        },
        error);
}

bool write_png_pages(const render::page_model& model, const std::string& path, const render::paper& sheet,
                     double dpi, std::vector<std::string>& written, std::string& error)
{
    written.clear();
    render::png_pages pages(path, sheet, dpi);
    for (const render::page& p : model.pages) {
        if (!pages.add(p, error))
            return false;
    }
    return pages.commit(written, error);
}

std::string line_text(const render::page& sheet, int line, int pitch)
{
    if (pitch < 1)
        pitch = 1;
    std::string text;
    // Marks the places already struck, since text alone cannot tell a struck blank from the filler
    // that resize puts in.
    std::vector<bool> struck;
    for (const render::glyph& g : sheet.glyphs) {
        if (g.line != line)
            continue;
        // With pitch 2, a glyph in column 6 lands at index 3.
        const auto at = static_cast<std::size_t>(g.column / pitch);
        if (at >= text.size()) {
            text.resize(at + 1, ' ');
            struck.resize(at + 1, false);
        }
        if (!struck[at]) {
            text[at] = g.ch;
            struck[at] = true;
        }
    }
    return text;
}

std::string page_text(const render::page& sheet, int pitch)
{
    // Stays -1 without glyphs, which gives an empty text. Empty lines between struck ones are
    // kept: a last line of 3 gives four lines and three newlines.
    int last = -1;
    for (const render::glyph& g : sheet.glyphs)
        last = std::max(last, g.line);
    std::string text;
    for (int line = 0; line <= last; ++line) {
        if (line > 0)
            text += '\n';
        text += line_text(sheet, line, pitch);
    }
    return text;
}

} // namespace test_support
