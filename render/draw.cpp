/*
 * Turns pages of struck glyphs into a PDF byte stream or into PNG images. pdf_stream passes its
 * pages to a pdf_writer, while draw_png paints a page with cairo in two faces loaded once and
 * streams the image to a sink. png_pages draws each page into a file of its own and gives the
 * files their names together in commit. Both classes keep their first error: later calls do no
 * more work and report it again.
 */
#include "render/draw.h"

#include "fonts.h"
#include "io/output_file.h"
#include "io/path.h"
#include "pdf_writer.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <utility>
#include <vector>

#include <cairo-ft.h>
#include <cairo.h>

namespace render {
namespace {

constexpr double max_png_dpi = 1200;

// A face as cairo draws it.
struct typeface {
    cairo_font_face_t* face = nullptr;
    // The default stands when the font reports no positive advance for 'M', so the division in
    // styles has a usable divisor.
    double advance_per_em = 0.6;
    // Indexed by ASCII code. load_typeface fills 32 to 126; the other entries stay 0.
    std::array<unsigned long, 128> glyph_index{};
};

struct typefaces {
    typeface regular;
    typeface bold;
    std::string error;
};

// Metrics hinting would round advances to whole pixels and upset the fit of characters to cells.
// The caller destroys the options.
cairo_font_options_t* unhinted_metrics()
{
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    return options;
}

bool load_typeface(const found_face& found, typeface& out, std::string& error)
{
    if (!found.error.empty()) {
        error = found.error;
        return false;
    }
    out.face = cairo_ft_font_face_create_for_pattern(found.match);
    if (cairo_font_face_status(out.face) != CAIRO_STATUS_SUCCESS) {
        error = "cannot load font " + found.file + ": " +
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

    // The 95 printable ASCII characters, from ' ' (32) to '~' (126).
    char printable[95];
    for (int i = 0; i < 95; ++i)
        printable[i] = static_cast<char>(' ' + i);
    // A null pointer makes cairo allocate the glyph array, hence the cairo_glyph_free below.
    cairo_glyph_t* glyphs = nullptr;
    int count = 0;
    const cairo_status_t status = cairo_scaled_font_text_to_glyphs(measure, 0, 0, printable, 95, &glyphs,
                                                                   &count, nullptr, nullptr, nullptr);
    // Only with one glyph per character does glyphs[i] belong to character ' ' + i. 'M' is then at
    // 77 - 32 = 45.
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
    if (status == CAIRO_STATUS_NO_MEMORY) {
        error = std::strerror(ENOMEM);
        return false;
    }
    if (status != CAIRO_STATUS_SUCCESS || count != 95) {
        error = "cannot map characters in font " + found.file;
        return false;
    }
    return true;
}

// Made once, the first time a PNG page is drawn: the faces stay for the life
// of the program.
const typefaces& fonts()
{
    // The bold face is tried only after the regular one has loaded, so error holds the first
    // failure. Callers check it through fonts_loaded before they use a face.
    static const typefaces loaded = [] {
        typefaces t;
        if (load_typeface(find_face(false), t.regular, t.error))
            load_typeface(find_face(true), t.bold, t.error);
        return t;
    }();
    return loaded;
}

// The four styles of one drawing context: [bold][double width].
class styles {
public:
    // The scaled fonts are made for the context's matrix as it is now, so its scale must be set
    // before this and left alone while the styles are in use.
    explicit styles(cairo_t* cr)
    {
        cairo_matrix_t ctm;
        cairo_get_matrix(cr, &ctm);
        cairo_font_options_t* options = unhinted_metrics();
        const typeface* faces[2] = {&fonts().regular, &fonts().bold};
        for (int bold = 0; bold < 2; ++bold) {
            for (int wide = 0; wide < 2; ++wide) {
                // Picks the em at which one character advances by exactly one cell. With an
                // advance of 0.6 em, a cell 7.2 points wide would give an em of 12 points.
                const double em = cell_width_pt / faces[bold]->advance_per_em;
                cairo_matrix_t font_matrix;
                // Double width stretches the glyph sideways to twice the em and leaves its height
                // as it is.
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

// The space is left out because it puts no ink on the page. Bytes from 0x80 up fail too, whether
// char is signed or not, which keeps the index into glyph_index below 128.
bool printable(char ch) { return ch > ' ' && ch < 0x7F; }

// Draws one sheet in form coordinates (points, origin at the form's top
// left). Glyphs struck one after another in one style go out together, as
// one text run: cairo's cost is largely per run.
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
        // A glyph that cannot be printed is skipped without ending the run. The first glyph
        // matches itself, so i moves on at least once and the outer loop ends.
        for (; i < glyphs.size() && glyphs[i].width == first.width && glyphs[i].bold == first.bold; ++i) {
            const glyph& g = glyphs[i];
            if (!printable(g.ch))
                continue;
            // Cairo places a glyph by its baseline, so baseline_pt is added to the top of the
            // line.
            run.push_back({face.glyph_index[static_cast<unsigned char>(g.ch)], g.column * cell_width_pt,
                           g.line * line_height_pt + baseline_pt});
            text += g.ch;
        }
        if (run.empty())
            continue;
        // Each cluster ties one byte of text to one glyph, which holds because text and run grow
        // together.
        clusters.assign(run.size(), cairo_text_cluster_t{1, 1});
        cairo_set_scaled_font(cr, style.get(first.bold, first.width));
        cairo_show_text_glyphs(cr, text.data(), static_cast<int>(text.size()), run.data(),
                               static_cast<int>(run.size()), clusters.data(),
                               static_cast<int>(clusters.size()), cairo_text_cluster_flags_t{});
    }
}

// The translation comes before the scale, so left and top count in points of the paper and are not
// scaled themselves.
void place(cairo_t* cr, const paper& sheet)
{
    const form_placement at = place_form(sheet);
    cairo_translate(cr, at.left, at.top);
    cairo_scale(cr, at.scale, at.scale);
}

// What cairo writes goes to a byte_sink; the first failure is kept.
struct sink {
    const byte_sink* out = nullptr;
    int error_number = 0;
};

// Called from cairo's C code, which no exception may cross: running out of memory becomes ENOMEM.
// After a failure the sink is not called again, so the first errno survives.
cairo_status_t write_to_sink(void* closure, const unsigned char* data, unsigned int length) noexcept
{
    auto* to = static_cast<sink*>(closure);
    if (to->error_number != 0)
        return CAIRO_STATUS_WRITE_ERROR;
    try {
        to->error_number = (*to->out)(std::string_view(reinterpret_cast<const char*>(data), length));
    } catch (const std::bad_alloc&) {
        to->error_number = ENOMEM;
    }
    return to->error_number == 0 ? CAIRO_STATUS_SUCCESS : CAIRO_STATUS_WRITE_ERROR;
}

// The true reason: the sink's errno for a failed write, not cairo's
// generic text for it.
std::string cairo_failure(const sink& to, cairo_status_t status)
{
    if (to.error_number != 0)
        return std::strerror(to.error_number);
    if (status == CAIRO_STATUS_NO_MEMORY)
        return std::strerror(ENOMEM);
    return cairo_status_to_string(status);
}

// A scale of zero or less means that the form has no room on this paper.
bool valid_sheet(const paper& sheet, std::string& error)
{
    if (place_form(sheet).scale > 0)
        return true;
    error = "paper too small";
    return false;
}

bool fonts_loaded(std::string& error)
{
    if (fonts().error.empty())
        return true;
    error = fonts().error;
    return false;
}

std::string cannot_write(const std::string& path, const std::string& reason)
{
    return "cannot write " + path + ": " + reason;
}

// The returned function refers to the file, which must outlive it and stay where it is.
byte_sink into(io::output_file& file)
{
    return [&file](std::string_view bytes) { return file.write(bytes); };
}

} // namespace

struct pdf_stream::state {
    paper sheet;
    pdf_info info;
    byte_sink out;
    std::unique_ptr<pdf_writer> writer; // from the first page on
    std::optional<form_placement> at;   // until the writer takes it
    std::size_t pages = 0;
    std::string error; // the first failure
    bool finished = false;
};

pdf_stream::pdf_stream(const paper& sheet, const pdf_info& info, byte_sink out)
    : state_(std::make_unique<state>())
{
    state_->sheet = sheet;
    state_->info = info;
    state_->out = std::move(out);
}

pdf_stream::~pdf_stream() = default;

// Before the first page there is no writer, so the placement is remembered and add hands it over.
void pdf_stream::place(const form_placement& at)
{
    if (state_->writer)
        state_->writer->place(at);
    else
        state_->at = at;
}

bool pdf_stream::add(const page& sheet, std::string& error) { return add(sheet, {}, error); }

bool pdf_stream::add(const page& sheet, const std::vector<page_note>& notes, std::string& error)
{
    state& s = *state_;
    if (s.error.empty() && s.finished)
        s.error = "the document is finished";
    // The writer is made at the first page, so a document without pages sends nothing to the sink,
    // and finish reports it as an error.
    if (s.error.empty() && !s.writer && valid_sheet(s.sheet, s.error)) {
        s.writer = std::make_unique<pdf_writer>(s.sheet, s.info, embeddable, s.out);
        if (s.at)
            s.writer->place(*s.at);
    }
    // A page counts once the writer has accepted it, so pages() leaves out the one that failed.
    if (s.error.empty() && s.writer->add(sheet, notes, s.error))
        ++s.pages;
    error = s.error;
    return s.error.empty();
}

bool pdf_stream::finish(std::string& error)
{
    // A second call does not finish the writer again but repeats the first result. An add after
    // finish records an error that stays.
    state& s = *state_;
    if (s.error.empty() && !s.finished) {
        s.finished = true;
        if (!s.writer)
            s.error = "nothing to print";
        else
            s.writer->finish(s.error);
    }
    error = s.error;
    return s.error.empty();
}

std::size_t pdf_stream::pages() const { return state_->pages; }

// False before the first page, when no output has been tried.
bool pdf_stream::output_failed() const { return state_->writer && state_->writer->output_failed(); }

bool draw_png(const page& sheet_glyphs, const paper& sheet, double dpi, const byte_sink& out,
              std::string& error)
{
    if (!valid_sheet(sheet, error))
        return false;
    // Written as a negation so that NaN, which fails both comparisons, is refused as well.
    if (!(dpi > 0 && dpi <= max_png_dpi)) {
        error = "resolution out of range";
        return false;
    }
    if (!fonts_loaded(error))
        return false;
    const double pixels_per_point = dpi / points_per_inch;
    // A sheet 612 points wide at 300 dpi, with 72 points to the inch, gives 612 * 300 / 72 = 2550
    // pixels.
    const int width = static_cast<int>(std::lround(sheet.width_pt * pixels_per_point));
    const int height = static_cast<int>(std::lround(sheet.height_pt * pixels_per_point));
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_t* cr = cairo_create(surface);
    // A new RGB24 surface starts out black, so the paper has to be painted white first.
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    // From here on units are points of the paper; place then moves and scales to form coordinates.
    cairo_scale(cr, pixels_per_point, pixels_per_point);
    place(cr, sheet);
    {
        // Made after both scales are set, because the fonts take over the context's matrix.
        const styles style(cr);
        draw_page(cr, sheet_glyphs, style);
    }
    // Cairo keeps the first error in the context, so this one check also covers a surface that
    // could not be created.
    cairo_status_t status = cairo_status(cr);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    sink to{&out};
    if (status == CAIRO_STATUS_SUCCESS)
        status = cairo_surface_write_to_png_stream(surface, write_to_sink, &to);
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS) {
        error = cairo_failure(to, status);
        return false;
    }
    return true;
}

// Puts the number before the extension: page 3 of "out.png" is "out-3.png". A name without an
// extension gets ".png", and a dot that starts the name does not count as one, so ".hidden"
// becomes ".hidden-3.png".
std::string png_page_path(const std::string& path, std::size_t number)
{
    const io::path_parts parts = io::split_path(path);
    const std::size_t dot = parts.name.rfind('.');
    const bool has_extension = dot != std::string::npos && dot > 0;
    const std::string stem = has_extension ? parts.name.substr(0, dot) : parts.name;
    const std::string extension = has_extension ? parts.name.substr(dot) : ".png";
    return parts.directory + stem + "-" + std::to_string(number) + extension;
}

struct png_pages::state {
    std::string path;
    paper sheet;
    double dpi = default_png_dpi;
    std::vector<io::output_file> files; // finished, waiting for their names
    std::string error;
};

png_pages::png_pages(const std::string& path, const paper& sheet, double dpi)
    : state_(std::make_unique<state>())
{
    state_->path = path;
    state_->sheet = sheet;
    state_->dpi = dpi;
}

png_pages::~png_pages() = default;

bool png_pages::add(const page& sheet_glyphs, std::string& error)
{
    state& s = *state_;
    if (s.error.empty()) {
        // Every file kept is a finished page and the first failure stops further ones, so files[i]
        // holds page i + 1. commit relies on this to work out the names again.
        const std::string name = png_page_path(s.path, s.files.size() + 1);
        io::output_file file;
        std::string reason;
        int problem = file.open(name);
        // Drawing explains its failure in reason, while opening and finishing the file answer with
        // an errno in problem; at most one of the two is reported.
        if (problem == 0 && !draw_png(sheet_glyphs, s.sheet, s.dpi, into(file), reason))
            s.error = cannot_write(name, reason);
        else if (problem == 0)
            problem = file.finish_writing();
        if (problem != 0)
            s.error = cannot_write(name, std::strerror(problem));
        if (s.error.empty())
            s.files.push_back(std::move(file));
    }
    error = s.error;
    return s.error.empty();
}

bool png_pages::commit(std::vector<std::string>& written, std::string& error)
{
    state& s = *state_;
    written.clear();
    if (s.error.empty() && s.files.empty())
        s.error = "nothing to print";
    // Every page or none: a page that cannot be named undoes those named
    // before it, and so does a signal that ends the program meanwhile.
    std::size_t failed = 0;
    if (s.error.empty()) {
        // failed is an index from 0 into files, so the page at fault is failed + 1.
        if (const int problem = io::commit_together(s.files, failed); problem != 0)
            s.error = cannot_write(png_page_path(s.path, failed + 1), std::strerror(problem));
    }
    // The names are listed only when the commit succeeded; after an error written stays empty.
    for (std::size_t i = 0; i < s.files.size() && s.error.empty(); ++i)
        written.push_back(png_page_path(s.path, i + 1));
    // Dropped on success and failure alike, so pages() answers 0 afterwards and another commit
    // without new pages fails.
    s.files.clear();
    error = s.error;
    return s.error.empty();
}

std::size_t png_pages::pages() const { return state_->files.size(); }

} // namespace render
