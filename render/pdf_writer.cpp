#include "pdf_writer.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <utility>
#include <vector>

#include <zlib.h>

namespace render {
namespace {

// Page objects start after the catalog (1), the page tree (2) and the
// resources every page shares (3): the content stream of page i (from 0)
// is object 4 + 2i, the page itself 5 + 2i. The rest is numbered at the end.
constexpr std::uint64_t first_page_object = 4;

// Numbers as short as they can be: four decimals at most, no trailing
// zeros. A thousandth of a point is far below what a printer can show.
void put_number(std::string& out, double value)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 4);
    char* end = result.ptr;
    while (end[-1] == '0')
        --end;
    if (end[-1] == '.')
        --end;
    const std::string_view number(buffer, static_cast<std::size_t>(end - buffer));
    out += number == "-0" ? "0" : number;
}

void put_integer(std::string& out, std::uint64_t value)
{
    char buffer[24];
    out.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
}

// A reference "N 0 R".
void put_reference(std::string& out, std::uint64_t object)
{
    put_integer(out, object);
    out += " 0 R";
}

// The Unicode code points of UTF-8 text; a byte that starts no valid
// sequence stands for U+FFFD.
std::vector<char32_t> code_points(std::string_view utf8)
{
    std::vector<char32_t> points;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        const int length = lead < 0x80         ? 1
                           : (lead >> 5) == 6  ? 2
                           : (lead >> 4) == 14 ? 3
                           : (lead >> 3) == 30 ? 4
                                               : 0;
        char32_t point = length == 1   ? lead
                         : length == 2 ? lead & 0x1F
                         : length == 3 ? lead & 0x0F
                                       : lead & 0x07;
        bool valid = length > 0 && i + static_cast<std::size_t>(length) <= utf8.size();
        for (int k = 1; valid && k < length; ++k) {
            const auto next = static_cast<unsigned char>(utf8[i + static_cast<std::size_t>(k)]);
            valid = (next >> 6) == 2;
            point = point << 6 | (next & 0x3F);
        }
        constexpr char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        valid = valid && point >= least[length] && point <= 0x10FFFF && (point < 0xD800 || point > 0xDFFF);
        points.push_back(valid ? point : U'\uFFFD');
        i += valid ? static_cast<std::size_t>(length) : 1;
    }
    return points;
}

// A PDF text string: printable ASCII as it is, anything else in UTF-16
// with its byte order mark.
void put_text_string(std::string& out, std::string_view utf8)
{
    bool ascii = true;
    for (const char c : utf8)
        ascii = ascii && c >= ' ' && c <= '~';
    if (ascii) {
        out += '(';
        for (const char c : utf8) {
            if (c == '(' || c == ')' || c == '\\')
                out += '\\';
            out += c;
        }
        out += ')';
        return;
    }
    static constexpr char hex[] = "0123456789ABCDEF";
    const auto put_unit = [&out](unsigned unit) {
        for (int shift = 12; shift >= 0; shift -= 4)
            out += hex[unit >> shift & 0xF];
    };
    out += "<FEFF";
    for (const char32_t point : code_points(utf8)) {
        if (point > 0xFFFF) {
            put_unit(0xD800 + ((point - 0x10000) >> 10));
            put_unit(0xDC00 + ((point - 0x10000) & 0x3FF));
        } else {
            put_unit(point);
        }
    }
    out += '>';
}

// Now as a PDF date, with the offset of local time.
std::string pdf_date()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    const long offset = local.tm_gmtoff / 60;
    const long hours = (offset < 0 ? -offset : offset) / 60;
    const long minutes = (offset < 0 ? -offset : offset) % 60;
    std::size_t n = std::strftime(text, sizeof text, "D:%Y%m%d%H%M%S", &local);
    std::snprintf(text + n, sizeof text - n, "%c%02ld'%02ld'", offset < 0 ? '-' : '+', hours, minutes);
    return text;
}

// Deflates `in` into `out` through `z`, which is reset for it.
int deflate_into(z_stream& z, std::string_view in, std::string& out)
{
    if (deflateReset(&z) != Z_OK)
        return EINVAL;
    out.resize(deflateBound(&z, static_cast<uLong>(in.size())));
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    z.avail_in = static_cast<uInt>(in.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    const int result = deflate(&z, Z_FINISH);
    out.resize(out.size() - z.avail_out);
    return result == Z_STREAM_END ? 0 : result == Z_MEM_ERROR ? ENOMEM : EINVAL;
}

int deflate_once(std::string_view in, std::string& out, int level)
{
    z_stream z{};
    if (const int result = deflateInit(&z, level); result != Z_OK)
        return result == Z_MEM_ERROR ? ENOMEM : EINVAL;
    const int error = deflate_into(z, in, out);
    deflateEnd(&z);
    return error;
}

// Six capital letters that name a subset, from the font's name.
std::string subset_tag(std::string_view name)
{
    std::uint32_t hash = 2166136261u;
    for (const char c : name)
        hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    std::string tag;
    for (int i = 0; i < 6; ++i, hash /= 26)
        tag += static_cast<char>('A' + hash % 26);
    return tag;
}

} // namespace

bool make_pdf_font(const std::string& postscript_name, const std::string& font,
                   const truetype::metrics& about, double advance, pdf_font& out, std::string& error)
{
    // A PDF name takes the regular characters only.
    std::string name;
    for (const char c : postscript_name) {
        if (c > ' ' && c <= '~' && std::string_view("()<>[]{}/%#").find(c) == std::string_view::npos)
            name += c;
    }
    if (name.empty())
        name = "Font";
    out.name = subset_tag(name) + "+" + name;
    out.file_size = font.size();
    out.about = about;
    out.advance = advance;
    if (const int problem = deflate_once(font, out.file, Z_DEFAULT_COMPRESSION); problem != 0) {
        error = std::strerror(problem);
        return false;
    }
    return true;
}

struct pdf_writer::state {
    paper sheet;
    pdf_info info;
    const pdf_font* fonts[2];
    double sizes[2]; // of each font, in points: a character is a cell wide
    const byte_sink& out;
    form_placement at;
    std::string upright; // the text matrix of normal width, without its place
    std::string wide;    // the text matrix of double width

    int error = 0;
    bool finished = false;
    std::uint64_t written = 0;
    std::vector<std::uint64_t> offsets{0}; // of each object, by number
    std::size_t pages = 0;
    bool used[2] = {false, false};
    std::string content;
    std::string deflated;
    std::string text;
    z_stream z{};
    bool z_ready = false;

    state(const paper& p, const pdf_info& i, const pdf_font& regular, const pdf_font& bold,
          const byte_sink& sink)
        : sheet(p), info(i), fonts{&regular, &bold}, sizes{cell_width_pt * 1000 / regular.advance,
                                                           cell_width_pt * 1000 / bold.advance},
          out(sink), at(place_form(p))
    {
        for (const auto& [matrix, width] : {std::pair{&upright, 1.0}, std::pair{&wide, 2.0}}) {
            put_number(*matrix, at.scale * width);
            *matrix += " 0 0 ";
            put_number(*matrix, at.scale);
            *matrix += ' ';
        }
    }

    ~state()
    {
        if (z_ready)
            deflateEnd(&z);
    }

    int emit(std::string_view bytes)
    {
        if (error == 0)
            error = out(bytes);
        written += bytes.size();
        return error;
    }

    void begin_object(std::uint64_t number)
    {
        if (offsets.size() <= number)
            offsets.resize(number + 1);
        offsets[number] = written;
        text.clear();
        put_integer(text, number);
        text += " 0 obj\n";
        emit(text);
    }

    void stream_object(std::uint64_t number, std::string_view dictionary_extra, std::string_view data,
                       std::size_t plain_size)
    {
        begin_object(number);
        text = "<< /Length ";
        put_integer(text, data.size());
        if (plain_size > 0) {
            text += " /Length1 ";
            put_integer(text, plain_size);
        }
        text += dictionary_extra;
        text += " /Filter /FlateDecode >>\nstream\n";
        emit(text);
        emit(data);
        emit("\nendstream\nendobj\n");
    }

    void dictionary_object(std::uint64_t number, const std::string& dictionary)
    {
        begin_object(number);
        emit(dictionary);
        emit("\nendobj\n");
    }

    // The drawing operators of a sheet: each run of glyphs on one line in
    // one style, left to right, is one string placed by its text matrix;
    // blank cells inside a run are spaces.
    void describe(const page& sheet_glyphs)
    {
        content = "BT\n";
        int font = -1;
        bool open = false;
        int line = 0, width = 1, next = 0;
        for (const glyph& g : sheet_glyphs.glyphs) {
            if (!(g.ch > ' ' && g.ch < 0x7F))
                continue;
            const bool joins = open && g.line == line && g.width == width && (g.bold ? 1 : 0) == font &&
                               g.column >= next && (g.column - next) % width == 0;
            if (!joins) {
                if (open)
                    content += ") Tj\n";
                if ((g.bold ? 1 : 0) != font) {
                    font = g.bold ? 1 : 0;
                    used[font] = true;
                    content += font ? "/F1 " : "/F0 ";
                    put_number(content, sizes[font]);
                    content += " Tf\n";
                }
                content += g.width == 2 ? wide : upright;
                put_number(content, at.left + at.scale * g.column * cell_width_pt);
                content += ' ';
                put_number(content,
                           sheet.height_pt - (at.top + at.scale * (g.line * line_height_pt + baseline_pt)));
                content += " Tm (";
                open = true;
                line = g.line;
                width = g.width;
                next = g.column;
            }
            content.append(static_cast<std::size_t>((g.column - next) / width), ' ');
            if (g.ch == '(' || g.ch == ')' || g.ch == '\\')
                content += '\\';
            content += g.ch;
            next = g.column + width;
        }
        if (open)
            content += ") Tj\n";
        content += "ET\n";
    }

    void write_font(int which, std::uint64_t number)
    {
        const pdf_font& f = *fonts[which];
        const double unit = 1000.0 / f.about.units_per_em;
        std::string d = "<< /Type /Font /Subtype /TrueType /BaseFont /" + f.name +
                        " /FirstChar 32 /LastChar 126 /Encoding /WinAnsiEncoding /FontDescriptor ";
        put_reference(d, number + 1);
        d += " /Widths [";
        for (int c = 32; c <= 126; ++c) {
            put_number(d, f.advance);
            d += c < 126 ? " " : "]";
        }
        d += " >>";
        dictionary_object(number, d);

        // Fixed pitch (1), and characters of the Latin set (32).
        d = "<< /Type /FontDescriptor /FontName /" + f.name + " /Flags 33 /FontBBox [";
        for (const int edge : {f.about.x_min, f.about.y_min, f.about.x_max, f.about.y_max}) {
            put_number(d, edge * unit);
            d += edge == f.about.y_max ? "]" : " ";
        }
        d += " /ItalicAngle 0 /Ascent ";
        put_number(d, f.about.ascender * unit);
        d += " /Descent ";
        put_number(d, f.about.descender * unit);
        d += " /CapHeight ";
        put_number(d, f.about.cap_height * unit);
        d += which == 1 ? " /StemV 140 /FontFile2 " : " /StemV 80 /FontFile2 ";
        put_reference(d, number + 2);
        d += " >>";
        dictionary_object(number + 1, d);

        stream_object(number + 2, "", f.file, f.file_size);
    }
};

pdf_writer::pdf_writer(const paper& sheet, const pdf_info& info, const pdf_font& regular,
                       const pdf_font& bold, const byte_sink& out)
    : state_(std::make_unique<state>(sheet, info, regular, bold, out))
{
}

pdf_writer::~pdf_writer() = default;

int pdf_writer::add(const page& sheet_glyphs)
{
    state& s = *state_;
    if (s.error == 0 && s.finished)
        s.error = EINVAL;
    if (s.error != 0)
        return s.error;
    if (s.pages == 0) {
        if (const int result = deflateInit(&s.z, Z_DEFAULT_COMPRESSION); result != Z_OK)
            return s.error = result == Z_MEM_ERROR ? ENOMEM : EINVAL;
        s.z_ready = true;
        // The binary comment tells transfer programs that the file is binary.
        s.emit("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
    }
    s.describe(sheet_glyphs);
    if (const int problem = deflate_into(s.z, s.content, s.deflated); problem != 0)
        return s.error = problem;
    const std::uint64_t content = first_page_object + 2 * s.pages;
    s.stream_object(content, "", s.deflated, 0);
    std::string page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 ";
    put_number(page, s.sheet.width_pt);
    page += ' ';
    put_number(page, s.sheet.height_pt);
    page += "] /Resources 3 0 R /Contents ";
    put_reference(page, content);
    page += " >>";
    s.dictionary_object(content + 1, page);
    ++s.pages;
    return s.error;
}

int pdf_writer::finish()
{
    state& s = *state_;
    if (s.error != 0 || s.finished)
        return s.error;
    s.finished = true;
    if (s.pages == 0)
        return s.error = EINVAL;

    std::uint64_t next = first_page_object + 2 * s.pages;
    std::string resources = "<< /Font << ";
    for (int which = 0; which < 2; ++which) {
        if (!s.used[which])
            continue;
        resources += which ? "/F1 " : "/F0 ";
        put_reference(resources, next);
        resources += ' ';
        s.write_font(which, next);
        next += 3;
    }
    resources += ">> >>";
    s.dictionary_object(3, resources);

    const std::uint64_t info = next++;
    std::string d = "<< /Producer (Tallora) /CreationDate (" + pdf_date() + ")";
    const std::pair<const char*, const std::string*> fields[] = {
        {" /Title ", &s.info.title},
        {" /Subject ", &s.info.subject},
        {" /Keywords ", &s.info.keywords},
        {" /Creator ", &s.info.creator},
    };
    for (const auto& [key, value] : fields) {
        if (!value->empty()) {
            d += key;
            put_text_string(d, *value);
        }
    }
    d += " >>";
    s.dictionary_object(info, d);

    // The page tree, written a piece at a time: it names every page.
    s.begin_object(2);
    d = "<< /Type /Pages /Count ";
    put_integer(d, s.pages);
    d += " /Kids [";
    for (std::size_t i = 0; i < s.pages; ++i) {
        put_reference(d, first_page_object + 2 * i + 1);
        d += i + 1 < s.pages ? " " : "] >>\nendobj\n";
        if (d.size() > 60000 || i + 1 == s.pages) {
            s.emit(d);
            d.clear();
        }
    }
    s.dictionary_object(1, "<< /Type /Catalog /Pages 2 0 R >>");

    const std::uint64_t xref = s.written;
    d = "xref\n0 ";
    put_integer(d, next);
    d += "\n0000000000 65535 f \n";
    char entry[21];
    for (std::uint64_t n = 1; n < next; ++n) {
        std::snprintf(entry, sizeof entry, "%010llu 00000 n \n",
                      static_cast<unsigned long long>(s.offsets[n]));
        d.append(entry, 20);
        if (d.size() > 60000) {
            s.emit(d);
            d.clear();
        }
    }
    d += "trailer\n<< /Size ";
    put_integer(d, next);
    d += " /Root 1 0 R /Info ";
    put_reference(d, info);
    d += " >>\nstartxref\n";
    put_integer(d, xref);
    d += "\n%%EOF\n";
    return s.emit(d);
}

std::size_t pdf_writer::pages() const { return state_->pages; }

} // namespace render
