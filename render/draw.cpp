#include "render/draw.h"

#include "io/output_file.h"
#include "io/path.h"
#include "pdf_writer.h"
#include "truetype.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <new>
#include <optional>
#include <utility>
#include <vector>

#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>

namespace render {
namespace {

constexpr double max_png_dpi = 1200;

struct typeface {
    cairo_font_face_t* face = nullptr;
    double advance_per_em = 0.6;
    std::array<unsigned long, 128> glyph_index{};
    std::string file; // the font file, face `index` in it
    int index = 0;
    std::string postscript_name;
    bool emboldened = false; // bold drawn by cairo from a regular face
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
    FcChar8* text = nullptr;
    if (FcPatternGetString(match, FC_FILE, 0, &text) == FcResultMatch)
        out.file = reinterpret_cast<const char*>(text);
    if (FcPatternGetString(match, FC_POSTSCRIPT_NAME, 0, &text) == FcResultMatch)
        out.postscript_name = reinterpret_cast<const char*>(text);
    FcPatternGetInteger(match, FC_INDEX, 0, &out.index);
    FcBool embolden = FcFalse;
    FcPatternGetBool(match, FC_EMBOLDEN, 0, &embolden);
    out.emboldened = embolden == FcTrue;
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
    if (status == CAIRO_STATUS_NO_MEMORY) {
        error = std::strerror(ENOMEM);
        return false;
    }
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

// The faces as a PDF embeds them, made once. A face that cannot be embedded
// (not TrueType, or bold that cairo makes from a regular face) leaves both
// out, and PDFs are drawn by cairo instead.
struct embeddable_fonts {
    std::optional<pdf_font> faces[2];
};

std::optional<pdf_font> embeddable(const typeface& face)
{
    if (face.emboldened || face.file.empty())
        return std::nullopt;
    std::ifstream in(face.file, std::ios::binary | std::ios::ate);
    std::string file(static_cast<std::size_t>(std::max<std::streamoff>(0, in.tellg())), '\0');
    in.seekg(0);
    in.read(file.data(), static_cast<std::streamsize>(file.size()));
    std::vector<unsigned> glyphs;
    for (int c = ' '; c < 0x7F; ++c)
        glyphs.push_back(static_cast<unsigned>(face.glyph_index[static_cast<std::size_t>(c)]));
    std::string font;
    truetype::metrics about;
    std::string ignored;
    pdf_font embedded;
    if (!in || !truetype::subset(file, static_cast<unsigned>(face.index), glyphs, font, about, ignored) ||
        !make_pdf_font(face.postscript_name, font, about, face.advance_per_em * 1000, embedded, ignored))
        return std::nullopt;
    return embedded;
}

const embeddable_fonts& embedded_fonts()
{
    static const embeddable_fonts made = [] {
        embeddable_fonts e;
        if (fonts().error.empty()) {
            e.faces[0] = embeddable(fonts().regular);
            e.faces[1] = embeddable(fonts().bold);
            if (!e.faces[0] || !e.faces[1])
                e = {};
        }
        return e;
    }();
    return made;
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
        for (; i < glyphs.size() && glyphs[i].width == first.width && glyphs[i].bold == first.bold; ++i) {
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

// What cairo writes goes to a byte_sink; the first failure is kept.
struct sink {
    const byte_sink* out = nullptr;
    int error_number = 0;
    bool closed = false; // nothing more may reach the sink
};

cairo_status_t write_to_sink(void* closure, const unsigned char* data, unsigned int length) noexcept
{
    auto* to = static_cast<sink*>(closure);
    if (to->error_number != 0 || to->closed)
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

std::string cannot_write(const std::string& path, const std::string& reason)
{
    return "cannot write " + path + ": " + reason;
}

byte_sink into(io::output_file& file)
{
    return [&file](std::string_view bytes) { return file.write(bytes); };
}

} // namespace

struct pdf_stream::state {
    paper sheet;
    pdf_info info;
    byte_sink out;
    std::unique_ptr<pdf_writer> writer; // when the fonts can be embedded
    sink to;                            // when cairo draws
    cairo_surface_t* surface = nullptr;
    cairo_t* cr = nullptr;
    std::unique_ptr<styles> style;
    std::size_t pages = 0;
    std::string error; // the first failure
    bool finished = false;

    bool fail(std::string reason)
    {
        if (error.empty())
            error = std::move(reason);
        return false;
    }

    bool check()
    {
        cairo_status_t status = cr ? cairo_status(cr) : CAIRO_STATUS_SUCCESS;
        if (status == CAIRO_STATUS_SUCCESS && surface)
            status = cairo_surface_status(surface);
        return status == CAIRO_STATUS_SUCCESS || fail(cairo_failure(to, status));
    }

    bool start()
    {
        std::string reason;
        if (!valid_sheet(sheet, reason) || !fonts_loaded(reason))
            return fail(reason);
        if (const auto& faces = embedded_fonts().faces; faces[0]) {
            writer = std::make_unique<pdf_writer>(sheet, info, *faces[0], *faces[1], out);
            return true;
        }
        to.out = &out;
        surface = cairo_pdf_surface_create_for_stream(write_to_sink, &to, sheet.width_pt, sheet.height_pt);
        set_information(surface, info);
        cr = cairo_create(surface);
        place(cr, sheet);
        style = std::make_unique<styles>(cr);
        return check();
    }

    void close()
    {
        style.reset();
        if (cr)
            cairo_destroy(std::exchange(cr, nullptr));
        if (surface)
            cairo_surface_destroy(std::exchange(surface, nullptr));
    }

    ~state()
    {
        // A document left unfinished must not be completed on its way out:
        // a reader of a device or FIFO would take it for the whole one.
        to.closed = true;
        close();
    }
};

pdf_stream::pdf_stream(const paper& sheet, const pdf_info& info, byte_sink out)
    : state_(std::make_unique<state>())
{
    state_->sheet = sheet;
    state_->info = info;
    state_->out = std::move(out);
}

pdf_stream::~pdf_stream() = default;

bool pdf_stream::add(const page& sheet, std::string& error)
{
    state& s = *state_;
    if (s.error.empty() && s.finished)
        s.fail("the document is finished");
    if (s.error.empty() && !s.surface && !s.writer)
        s.start();
    if (s.error.empty() && s.writer) {
        if (const int problem = s.writer->add(sheet); problem != 0)
            s.fail(std::strerror(problem));
        else
            ++s.pages;
    } else if (s.error.empty()) {
        draw_page(s.cr, sheet, *s.style);
        cairo_show_page(s.cr);
        if (s.check())
            ++s.pages;
    }
    error = s.error;
    return s.error.empty();
}

bool pdf_stream::finish(std::string& error)
{
    state& s = *state_;
    if (s.error.empty() && !s.finished) {
        s.finished = true;
        if (s.pages == 0) {
            s.fail("nothing to print");
        } else if (s.writer) {
            if (const int problem = s.writer->finish(); problem != 0)
                s.fail(std::strerror(problem));
        } else {
            s.style.reset();
            cairo_destroy(std::exchange(s.cr, nullptr));
            cairo_surface_finish(s.surface);
            s.check();
            s.close();
        }
    }
    error = s.error;
    return s.error.empty();
}

std::size_t pdf_stream::pages() const { return state_->pages; }

bool write_pdf(const page_model& model, const std::string& path, const paper& sheet, std::string& error,
               const pdf_info& info)
{
    if (model.pages.empty()) {
        error = "nothing to print";
        return false;
    }
    io::output_file file;
    if (const int problem = file.open(path); problem != 0) {
        error = cannot_write(path, std::strerror(problem));
        return false;
    }
    pdf_stream pdf(sheet, info, into(file));
    std::string reason;
    for (const page& p : model.pages) {
        if (!pdf.add(p, reason))
            break;
    }
    if (!pdf.finish(reason)) {
        error = cannot_write(path, reason);
        return false;
    }
    if (const int problem = file.commit(); problem != 0) {
        error = cannot_write(path, std::strerror(problem));
        return false;
    }
    return true;
}

bool render_pdf(const page_model& model, const paper& sheet, std::string& pdf, std::string& error,
                const pdf_info& info)
{
    pdf.clear();
    pdf_stream document(sheet, info, [&pdf](std::string_view bytes) {
        pdf.append(bytes);
        return 0;
    });
    for (const page& p : model.pages) {
        if (!document.add(p, error))
            return false;
    }
    return document.finish(error);
}

bool draw_png(const page& sheet_glyphs, const paper& sheet, double dpi, const byte_sink& out,
              std::string& error)
{
    if (!valid_sheet(sheet, error))
        return false;
    if (!(dpi > 0 && dpi <= max_png_dpi)) {
        error = "resolution out of range";
        return false;
    }
    if (!fonts_loaded(error))
        return false;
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
        draw_page(cr, sheet_glyphs, style);
    }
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

bool render_png(const page_model& model, std::size_t index, const paper& sheet, double dpi, std::string& png,
                std::string& error)
{
    png.clear();
    if (index >= model.pages.size()) {
        error = "no sheet " + std::to_string(index + 1);
        return false;
    }
    return draw_png(
        model.pages[index], sheet, dpi,
        [&png](std::string_view bytes) {
            png.append(bytes);
            return 0;
        },
        error);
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
        const std::string name = png_page_path(s.path, s.files.size() + 1);
        io::output_file file;
        std::string reason;
        int problem = file.open(name);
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
    for (std::size_t i = 0; i < s.files.size() && s.error.empty(); ++i) {
        if (const int problem = s.files[i].commit(); problem != 0) {
            s.error = cannot_write(png_page_path(s.path, i + 1), std::strerror(problem));
            for (std::size_t done = 0; done < i; ++done) {
                if (s.files[done].what() == io::output_file::kind::file)
                    std::remove(s.files[done].destination().c_str());
            }
            written.clear();
        } else {
            written.push_back(png_page_path(s.path, i + 1));
        }
    }
    s.files.clear();
    error = s.error;
    return s.error.empty();
}

std::size_t png_pages::pages() const { return state_->files.size(); }

bool write_png_pages(const page_model& model, const std::string& path, const paper& sheet, double dpi,
                     std::vector<std::string>& written, std::string& error)
{
    written.clear();
    png_pages pages(path, sheet, dpi);
    for (const page& p : model.pages) {
        if (!pages.add(p, error))
            return false;
    }
    return pages.commit(written, error);
}

} // namespace render
