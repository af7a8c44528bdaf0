#include "render/draw.h"

#include "io/path.h"
#include "io/staged_file.h"

#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>

#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>

namespace render {
namespace {

constexpr double cell_width_pt = points_per_inch / columns_per_inch;
constexpr double line_height_pt = points_per_inch / lines_per_inch;
// Where the baseline sits in a 1/6-inch line: capitals fill most of the line
// and descenders and the underscore still end inside it.
constexpr double baseline_pt = 9.6;
constexpr double max_png_dpi = 1200;

struct typeface {
    cairo_font_face_t* face = nullptr;
    double advance_per_em = 0.6;
    std::array<unsigned long, 128> glyph_index{};
};

struct typefaces {
    typeface regular;
    typeface bold;
    std::string error;
};

cairo_font_options_t* unhinted_metrics()
{
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    return options;
}

bool load_typeface(const char* request, typeface& out, std::string& error)
{
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(request));
    if (!pattern) {
        error = std::string("cannot parse font name ") + request;
        return false;
    }
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match) {
        error = std::string("no font found for ") + request;
        return false;
    }
    out.face = cairo_ft_font_face_create_for_pattern(match);
    FcPatternDestroy(match);
    if (cairo_font_face_status(out.face) != CAIRO_STATUS_SUCCESS) {
        error = std::string("cannot load font ") + request + ": " +
                cairo_status_to_string(cairo_font_face_status(out.face));
        return false;
    }

    // Measured at 1000 units to the em, away from rounding.
    cairo_matrix_t font_matrix;
    cairo_matrix_t identity;
    cairo_matrix_init_scale(&font_matrix, 1000, 1000);
    cairo_matrix_init_identity(&identity);
    cairo_font_options_t* options = unhinted_metrics();
    cairo_scaled_font_t* measure = cairo_scaled_font_create(out.face, &font_matrix, &identity, options);
    cairo_font_options_destroy(options);

    char printable[95];
    for (int i = 0; i < 95; ++i)
        printable[i] = static_cast<char>(' ' + i);
    cairo_glyph_t* glyphs = nullptr;
    int count = 0;
    const cairo_status_t status = cairo_scaled_font_text_to_glyphs(measure, 0, 0, printable, 95, &glyphs,
                                                                   &count, nullptr, nullptr, nullptr);
    if (status == CAIRO_STATUS_SUCCESS && count == 95) {
        for (int i = 0; i < 95; ++i)
            out.glyph_index[static_cast<std::size_t>(' ' + i)] = glyphs[i].index;
        cairo_text_extents_t extents;
        cairo_scaled_font_glyph_extents(measure, &glyphs['M' - ' '], 1, &extents);
        if (extents.x_advance > 0)
            out.advance_per_em = extents.x_advance / 1000;
    }
    cairo_glyph_free(glyphs);
    cairo_scaled_font_destroy(measure);
    if (status != CAIRO_STATUS_SUCCESS || count != 95) {
        error = std::string("cannot map characters in font ") + request;
        return false;
    }
    return true;
}

// Looked up once: the faces stay for the life of the program.
const typefaces& fonts()
{
    static const typefaces loaded = [] {
        typefaces t;
        if (load_typeface("DejaVu Sans Mono,monospace", t.regular, t.error))
            load_typeface("DejaVu Sans Mono,monospace:weight=bold", t.bold, t.error);
        return t;
    }();
    return loaded;
}

// The four styles of one drawing context: [bold][double width].
class styles {
public:
    explicit styles(cairo_t* cr)
    {
        cairo_matrix_t ctm;
        cairo_get_matrix(cr, &ctm);
        cairo_font_options_t* options = unhinted_metrics();
        const typeface* faces[2] = {&fonts().regular, &fonts().bold};
        for (int bold = 0; bold < 2; ++bold) {
            for (int wide = 0; wide < 2; ++wide) {
                const double em = cell_width_pt / faces[bold]->advance_per_em;
                cairo_matrix_t font_matrix;
                cairo_matrix_init_scale(&font_matrix, em * (wide + 1), em);
                scaled_[bold][wide] =
                    cairo_scaled_font_create(faces[bold]->face, &font_matrix, &ctm, options);
            }
        }
        cairo_font_options_destroy(options);
    }
    styles(const styles&) = delete;
    styles& operator=(const styles&) = delete;
    ~styles()
    {
        for (auto& row : scaled_)
            for (cairo_scaled_font_t* font : row)
                cairo_scaled_font_destroy(font);
    }

    cairo_scaled_font_t* get(bool bold, int width) const { return scaled_[bold ? 1 : 0][width > 1 ? 1 : 0]; }

private:
    cairo_scaled_font_t* scaled_[2][2] = {};
};

bool printable(char ch) { return ch > ' ' && ch < 0x7F; }

// Draws one sheet in form coordinates (points, origin at the form's top
// left). Glyphs of one line and style go out together, as text runs.
void draw_page(cairo_t* cr, const page& sheet, const styles& style)
{
    cairo_set_source_rgb(cr, 0, 0, 0);
    std::vector<cairo_glyph_t> run;
    std::string text;
    std::vector<cairo_text_cluster_t> clusters;
    const auto& glyphs = sheet.glyphs;
    std::size_t i = 0;
    while (i < glyphs.size()) {
        const glyph& first = glyphs[i];
        const typeface& face = first.bold ? fonts().bold : fonts().regular;
        run.clear();
        text.clear();
        for (; i < glyphs.size() && glyphs[i].line == first.line && glyphs[i].width == first.width &&
               glyphs[i].bold == first.bold;
             ++i) {
            const glyph& g = glyphs[i];
            if (!printable(g.ch))
                continue;
            run.push_back({face.glyph_index[static_cast<unsigned char>(g.ch)], g.column * cell_width_pt,
                           g.line * line_height_pt + baseline_pt});
            text += g.ch;
        }
        if (run.empty())
            continue;
        clusters.assign(run.size(), cairo_text_cluster_t{1, 1});
        cairo_set_scaled_font(cr, style.get(first.bold, first.width));
        cairo_show_text_glyphs(cr, text.data(), static_cast<int>(text.size()), run.data(),
                               static_cast<int>(run.size()), clusters.data(),
                               static_cast<int>(clusters.size()), cairo_text_cluster_flags_t{});
    }
}

void place(cairo_t* cr, const paper& sheet)
{
    const form_placement at = place_form(sheet);
    cairo_translate(cr, at.left, at.top);
    cairo_scale(cr, at.scale, at.scale);
}

// Where cairo's output goes: a file being written or a string.
struct sink {
    io::staged_file* file = nullptr;
    std::string* bytes = nullptr;
    int error_number = 0;
};

cairo_status_t write_to_sink(void* closure, const unsigned char* data, unsigned int length)
{
    auto* out = static_cast<sink*>(closure);
    const std::string_view piece(reinterpret_cast<const char*>(data), length);
    if (out->bytes) {
        out->bytes->append(piece);
        return CAIRO_STATUS_SUCCESS;
    }
    out->error_number = out->file->write(piece);
    return out->error_number == 0 ? CAIRO_STATUS_SUCCESS : CAIRO_STATUS_WRITE_ERROR;
}

std::string cairo_failure(const sink& out, cairo_status_t status)
{
    if (status == CAIRO_STATUS_WRITE_ERROR && out.error_number != 0)
        return std::strerror(out.error_number);
    return cairo_status_to_string(status);
}

bool valid_sheet(const paper& sheet, std::string& error)
{
    if (place_form(sheet).scale > 0)
        return true;
    error = "paper too small";
    return false;
}

void set_information(cairo_surface_t* surface, const pdf_info& info)
{
    const std::pair<cairo_pdf_metadata_t, const std::string*> fields[] = {
        {CAIRO_PDF_METADATA_TITLE, &info.title},
        {CAIRO_PDF_METADATA_SUBJECT, &info.subject},
        {CAIRO_PDF_METADATA_KEYWORDS, &info.keywords},
        {CAIRO_PDF_METADATA_CREATOR, &info.creator},
    };
    for (const auto& [field, text] : fields) {
        if (!text->empty())
            cairo_pdf_surface_set_metadata(surface, field, text->c_str());
    }
}

bool pdf_to(const page_model& model, const paper& sheet, const pdf_info& info, sink& out, std::string& error)
{
    if (model.pages.empty()) {
        error = "nothing to print";
        return false;
    }
    if (!valid_sheet(sheet, error))
        return false;
    if (!fonts().error.empty()) {
        error = fonts().error;
        return false;
    }
    cairo_surface_t* surface =
        cairo_pdf_surface_create_for_stream(write_to_sink, &out, sheet.width_pt, sheet.height_pt);
    set_information(surface, info);
    cairo_t* cr = cairo_create(surface);
    place(cr, sheet);
    {
        const styles style(cr);
        for (const page& p : model.pages) {
            draw_page(cr, p, style);
            cairo_show_page(cr);
        }
    }
    cairo_status_t status = cairo_status(cr);
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    if (status == CAIRO_STATUS_SUCCESS)
        status = cairo_surface_status(surface);
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS) {
        error = cairo_failure(out, status);
        return false;
    }
    return true;
}

bool png_to(const page_model& model, std::size_t index, const paper& sheet, double dpi, sink& out,
            std::string& error)
{
    if (index >= model.pages.size()) {
        error = "no sheet " + std::to_string(index + 1);
        return false;
    }
    if (!valid_sheet(sheet, error))
        return false;
    if (!(dpi > 0 && dpi <= max_png_dpi)) {
        error = "resolution out of range";
        return false;
    }
    if (!fonts().error.empty()) {
        error = fonts().error;
        return false;
    }
    const double pixels_per_point = dpi / points_per_inch;
    const int width = static_cast<int>(std::lround(sheet.width_pt * pixels_per_point));
    const int height = static_cast<int>(std::lround(sheet.height_pt * pixels_per_point));
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_scale(cr, pixels_per_point, pixels_per_point);
    place(cr, sheet);
    {
        const styles style(cr);
        draw_page(cr, model.pages[index], style);
    }
    cairo_status_t status = cairo_status(cr);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    if (status == CAIRO_STATUS_SUCCESS)
        status = cairo_surface_write_to_png_stream(surface, write_to_sink, &out);
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS) {
        error = cairo_failure(out, status);
        return false;
    }
    return true;
}

std::string cannot_write(const std::string& path, const std::string& reason)
{
    return "cannot write " + path + ": " + reason;
}

// Writes the file at `path` through `fill`, which reports its own errors
// without the file name.
template <typename Fill>
bool write_file(const std::string& path, std::string& error, Fill fill)
{
    io::staged_file file;
    if (const int problem = file.open(path); problem != 0) {
        error = cannot_write(path, std::strerror(problem));
        return false;
    }
    sink out{&file};
    std::string reason;
    if (!fill(out, reason)) {
        error = cannot_write(path, reason);
        return false;
    }
    if (const int problem = file.publish(); problem != 0) {
        error = cannot_write(path, std::strerror(problem));
        return false;
    }
    return true;
}

} // namespace

bool write_pdf(const page_model& model, const std::string& path, const paper& sheet, std::string& error,
               const pdf_info& info)
{
    if (model.pages.empty()) {
        error = "nothing to print";
        return false;
    }
    return write_file(
        path, error, [&](sink& out, std::string& reason) { return pdf_to(model, sheet, info, out, reason); });
}

bool render_pdf(const page_model& model, const paper& sheet, std::string& pdf, std::string& error,
                const pdf_info& info)
{
    pdf.clear();
    sink out{nullptr, &pdf};
    return pdf_to(model, sheet, info, out, error);
}

bool render_png(const page_model& model, std::size_t index, const paper& sheet, double dpi, std::string& png,
                std::string& error)
{
    png.clear();
    sink out{nullptr, &png};
    return png_to(model, index, sheet, dpi, out, error);
}

std::string png_page_path(const std::string& path, std::size_t number)
{
    const io::path_parts parts = io::split_path(path);
    const std::size_t dot = parts.name.rfind('.');
    const bool has_extension = dot != std::string::npos && dot > 0;
    const std::string stem = has_extension ? parts.name.substr(0, dot) : parts.name;
    const std::string extension = has_extension ? parts.name.substr(dot) : ".png";
    return parts.directory + stem + "-" + std::to_string(number) + extension;
}

bool write_png_pages(const page_model& model, const std::string& path, const paper& sheet, double dpi,
                     std::vector<std::string>& written, std::string& error)
{
    written.clear();
    if (model.pages.empty()) {
        error = "nothing to print";
        return false;
    }
    std::vector<io::staged_file> files(model.pages.size());
    std::vector<std::string> names;
    for (std::size_t i = 0; i < model.pages.size(); ++i) {
        names.push_back(png_page_path(path, i + 1));
        if (const int problem = files[i].open(names[i]); problem != 0) {
            error = cannot_write(names[i], std::strerror(problem));
            return false;
        }
        sink out{&files[i]};
        std::string reason;
        if (!png_to(model, i, sheet, dpi, out, reason)) {
            error = cannot_write(names[i], reason);
            return false;
        }
    }
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (const int problem = files[i].publish(); problem != 0) {
            error = cannot_write(names[i], std::strerror(problem));
            for (const std::string& done : written)
                std::remove(done.c_str());
            written.clear();
            return false;
        }
        written.push_back(names[i]);
    }
    return true;
}

} // namespace render
