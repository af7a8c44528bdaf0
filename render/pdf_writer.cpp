#include "pdf_writer.h"

#include "io/utf8.h"
#include "md5.h"

#include <algorithm>
#include <bitset>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <optional>
#include <utility>

#include <zlib.h>

namespace render {
namespace {

// The catalog is object 1 and the page tree object 2. The content stream
// of page i (from 0) is object 3 + 2i, the page itself 4 + 2i. The rest is
// numbered at the end.
constexpr std::uint64_t first_page_object = 3;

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

void put_hex(std::string& out, const unsigned char* bytes, std::size_t size)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    for (std::size_t i = 0; i < size; ++i) {
        out += hex[bytes[i] >> 4];
        out += hex[bytes[i] & 0xF];
    }
}

// A PDF text string: printable ASCII as it is, anything else in UTF-16
// with its byte order mark; a byte that starts no UTF-8 character stands
// for U+FFFD.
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
    std::string units;
    const auto put_unit = [&units](char32_t unit) {
        units += static_cast<char>(unit >> 8);
        units += static_cast<char>(unit & 0xFF);
    };
    put_unit(0xFEFF);
    while (!utf8.empty()) {
        const io::utf8_char c = io::first_utf8_char(utf8);
        utf8.remove_prefix(c.length);
        const char32_t point = c.valid ? c.code : U'\uFFFD';
        if (point > 0xFFFF) {
            put_unit(0xD800 + ((point - 0x10000) >> 10));
            put_unit(0xDC00 + ((point - 0x10000) & 0x3FF));
        } else {
            put_unit(point);
        }
    }
    out += '<';
    put_hex(out, reinterpret_cast<const unsigned char*>(units.data()), units.size());
    out += '>';
}

// The seconds of SOURCE_DATE_EPOCH, when it holds a decimal number of
// seconds that a PDF date can show; anything else is ignored.
std::optional<std::tm> source_date()
{
    const char* value = std::getenv("SOURCE_DATE_EPOCH");
    if (!value || !*value)
        return std::nullopt;
    const std::string_view text(value);
    long long seconds = 0;
    const auto [end, problem] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    std::tm utc{};
    if (problem != std::errc() || end != text.data() + text.size() || seconds < 0 || text[0] == '-')
        return std::nullopt;
    const auto moment = static_cast<std::time_t>(seconds);
    if (!gmtime_r(&moment, &utc) || utc.tm_year + 1900 > 9999)
        return std::nullopt;
    return utc;
}

// The creation date: SOURCE_DATE_EPOCH in UTC, or else now in local time,
// with its offset.
std::string creation_date()
{
    char text[32];
    if (const auto fixed = source_date()) {
        std::strftime(text, sizeof text, "D:%Y%m%d%H%M%SZ", &*fixed);
        return text;
    }
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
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

// A PDF name takes the regular characters only.
std::string pdf_name(std::string_view name)
{
    std::string out;
    for (const char c : name) {
        if (c > ' ' && c <= '~' && std::string_view("()<>[]{}/%#").find(c) == std::string_view::npos)
            out += c;
    }
    return out.empty() ? "Font" : out;
}

// Six capital letters that name a subset: the same glyphs of the same face
// give the same tag, other glyphs another.
std::string subset_tag(std::string_view font)
{
    md5 digest;
    digest.update(font);
    std::string tag;
    for (const std::uint8_t byte : digest.finish()) {
        if (tag.size() < 6)
            tag += static_cast<char>('A' + byte % 26);
    }
    return tag;
}

// Maps each character code the fonts use (WinAnsiEncoding, printable
// ASCII) to the same Unicode character, so that text extraction reads back
// exactly what was printed.
constexpr std::string_view to_unicode =
    "/CIDInit /ProcSet findresource begin\n"
    "12 dict begin\n"
    "begincmap\n"
    "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
    "/CMapName /Adobe-Identity-UCS def\n"
    "/CMapType 2 def\n"
    "1 begincodespacerange\n<00> <FF>\nendcodespacerange\n"
    "1 beginbfrange\n<20> <7E> <0020>\nendbfrange\n"
    "endcmap\n"
    "CMapName currentdict /CMap defineresource pop\n"
    "end\n"
    "end\n";

// A note's characters: a control character, or a byte that starts no UTF-8
// character, stands as '?'.
std::vector<char32_t> note_characters(std::string_view utf8)
{
    std::vector<char32_t> characters;
    while (!utf8.empty()) {
        const io::utf8_char c = io::first_utf8_char(utf8);
        utf8.remove_prefix(c.length);
        const bool control = c.code < 0x20 || (c.code >= 0x7F && c.code < 0xA0);
        characters.push_back(c.valid && !control ? c.code : U'?');
    }
    return characters;
}

// The map back to characters of the notes' font: each code to the
// character that first showed its glyph.
std::string note_unicode_map(const std::vector<char32_t>& characters)
{
    std::string map = "/CIDInit /ProcSet findresource begin\n"
                      "12 dict begin\n"
                      "begincmap\n"
                      "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
                      "/CMapName /Adobe-Identity-UCS def\n"
                      "/CMapType 2 def\n"
                      "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
    const auto put_unit = [&map](char32_t unit) {
        const unsigned char bytes[] = {static_cast<unsigned char>(unit >> 8),
                                       static_cast<unsigned char>(unit & 0xFF)};
        put_hex(map, bytes, 2);
    };
    // A block of bfchar takes a hundred entries at most.
    for (std::size_t first = 0; first < characters.size(); first += 100) {
        const std::size_t end = std::min(characters.size(), first + 100);
        put_integer(map, end - first);
        map += " beginbfchar\n";
        for (std::size_t i = first; i < end; ++i) {
            map += '<';
            put_unit(static_cast<char32_t>(i + 1));
            map += "> <";
            const char32_t c = characters[i];
            if (c > 0xFFFF) {
                put_unit(0xD800 + ((c - 0x10000) >> 10));
                put_unit(0xDC00 + ((c - 0x10000) & 0x3FF));
            } else {
                put_unit(c);
            }
            map += ">\n";
        }
        map += "endbfchar\n";
    }
    map += "endcmap\n"
           "CMapName currentdict /CMap defineresource pop\n"
           "end\n"
           "end\n";
    return map;
}

} // namespace

struct pdf_writer::state {
    // A font of the document: found the first time a character of its style
    // is shown, and cut down at the end to the characters shown in it.
    struct document_font {
        const embeddable_face* face = nullptr;
        double size = 0; // in points: a character is a cell wide
        std::bitset<128> used;
    };

    paper sheet;
    pdf_info info;
    face_finder faces;
    const byte_sink& out;
    form_placement at;
    std::string place; // the operator that puts the form on the sheet

    std::string error;
    bool finished = false;
    int sink_error = 0;
    std::uint64_t written = 0;
    md5 digest;                            // of everything written
    std::vector<std::uint64_t> offsets{0}; // of each object, by number
    std::size_t pages = 0;
    document_font fonts[2];
    // The notes' font: the regular face again, with codes of two bytes so
    // that a note can show any character the face has. A glyph gets its
    // code the first time a note shows it, from 1 on, and the character
    // that showed it is kept: the subset of these characters, in this
    // order, gives each glyph its code as its number.
    std::map<unsigned, unsigned> note_codes; // glyph of the face -> code
    std::vector<char32_t> note_shown;        // by code - 1
    bool notes_drawn = false;
    std::string content;
    std::string deflated;
    std::string text;
    z_stream z{};
    bool z_ready = false;

    state(const paper& p, const pdf_info& i, face_finder f, const byte_sink& sink)
        : sheet(p), info(i), faces(std::move(f)), out(sink)
    {
        set_place(place_form(p));
    }

    void set_place(const form_placement& a)
    {
        at = a;
        // The form's top left corner is the origin, and its units points.
        place = "q ";
        for (const double n : {at.scale, 0.0, 0.0, at.scale, at.left, sheet.height_pt - at.top}) {
            put_number(place, n);
            place += ' ';
        }
        place += "cm\n";
    }

    ~state()
    {
        if (z_ready)
            deflateEnd(&z);
    }

    bool fail(std::string reason)
    {
        if (error.empty())
            error = std::move(reason);
        return false;
    }

    // Nothing more goes out after a failure: a reader of a device or FIFO
    // must not take what came before for a whole document.
    void emit(std::string_view bytes)
    {
        if (!error.empty())
            return;
        sink_error = out(bytes);
        if (sink_error != 0) {
            fail(std::strerror(sink_error));
            return;
        }
        digest.update(bytes);
        written += bytes.size();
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

    void stream_object(std::uint64_t number, std::string_view data, std::size_t plain_size)
    {
        begin_object(number);
        text = "<< /Length ";
        put_integer(text, data.size());
        if (plain_size > 0) {
            text += " /Length1 ";
            put_integer(text, plain_size);
        }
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

    int deflated_stream(std::uint64_t number, std::string_view data, std::size_t plain_size)
    {
        if (const int problem = deflate_into(z, data, deflated); problem != 0)
            return problem;
        stream_object(number, deflated, plain_size);
        return 0;
    }

    // Finds the face of a style the first time it is shown.
    bool use_font(int which)
    {
        document_font& f = fonts[which];
        if (f.face)
            return true;
        std::string reason;
        f.face = faces(which == 1, reason);
        if (!f.face)
            return fail(reason);
        const truetype::face& face = f.face->face;
        const int advance = face.advance(face.glyph(U'M'));
        f.size = advance > 0 ? cell_width_pt * face.about().units_per_em / advance : cell_width_pt / 0.6;
        return true;
    }

    void select(int which, int& current)
    {
        if (which == current)
            return;
        current = which;
        content += which ? "/F1 " : "/F0 ";
        put_number(content, fonts[which].size);
        content += " Tf\n";
    }

    // Opens a string at (x, y), placed from the last one, at (x0, y0).
    void move(double x, double y, double& x0, double& y0)
    {
        put_number(content, x - x0);
        content += ' ';
        put_number(content, y - y0);
        content += " Td(";
        x0 = x;
        y0 = y;
    }

    void put_character(int which, char c)
    {
        fonts[which].used.set(static_cast<unsigned char>(c));
        if (c == '(' || c == ')' || c == '\\')
            content += '\\';
        content += c;
    }

    // The drawing operators of a sheet: each run of glyphs on one line in
    // one style, left to right, is one string, placed from the one before;
    // blank cells inside a run are spaces. Double width is horizontal
    // scaling, so spaces in it take two cells too. Then the notes, on the
    // sheet as it is.
    bool describe(const page& sheet_glyphs, const std::vector<page_note>& notes)
    {
        content = place;
        content += "BT\n";
        int font = -1;
        bool open = false;
        int line = 0, next = 0;
        int width = 1; // of the characters, in cells: horizontal scaling
        double x0 = 0, y0 = 0;
        for (const glyph& g : sheet_glyphs.glyphs) {
            if (!(g.ch > ' ' && g.ch < 0x7F))
                continue;
            const int which = g.bold ? 1 : 0;
            const bool joins = open && g.line == line && g.width == width && which == font &&
                               g.column >= next && (g.column - next) % width == 0;
            if (!joins) {
                if (open)
                    content += ")Tj\n";
                if (!use_font(which))
                    return false;
                select(which, font);
                if (g.width != width)
                    content += g.width == 2 ? "200 Tz\n" : "100 Tz\n";
                move(g.column * cell_width_pt, -(g.line * line_height_pt + baseline_pt), x0, y0);
                open = true;
                line = g.line;
                width = g.width;
                next = g.column;
            }
            for (int blank = 0; blank < (g.column - next) / width; ++blank)
                put_character(which, ' ');
            put_character(which, g.ch);
            next = g.column + width;
        }
        if (open)
            content += ")Tj\n";
        content += "ET Q\n";
        for (const page_note& note : notes) {
            if (!note.text.empty() && !describe_note(note))
                return false;
        }
        return true;
    }

    // A note in the notes' font, made to fit its width.
    bool describe_note(const page_note& note)
    {
        if (!use_font(0))
            return false;
        const truetype::face& face = fonts[0].face->face;
        const double em = face.about().units_per_em;
        std::vector<char32_t> characters = note_characters(note.text);
        const auto width = [&](const std::vector<char32_t>& run) {
            double units = 0;
            for (const char32_t c : run)
                units += face.advance(face.glyph(c));
            return units / em;
        };
        double size = note.size_pt;
        const double wide = width(characters);
        if (note.max_width_pt > 0 && wide * size > note.max_width_pt) {
            size = std::max(note.min_size_pt, note.max_width_pt / wide);
            // Cut only a note that its least size leaves too wide, never
            // for the rounding of the size that just fits.
            if (size == note.min_size_pt && wide * size > note.max_width_pt) {
                const std::vector<char32_t> ellipsis = face.glyph(U'\u2026') != 0
                                                           ? std::vector<char32_t>{U'\u2026'}
                                                           : std::vector<char32_t>(3, U'.');
                const double tail = width(ellipsis);
                while (!characters.empty() && (width(characters) + tail) * size > note.max_width_pt)
                    characters.pop_back();
                characters.insert(characters.end(), ellipsis.begin(), ellipsis.end());
            }
        }
        // A note of printable ASCII is set in the printer's regular font, so
        // that a document whose notes are all such needs no second subset
        // of the face.
        const bool ascii = std::all_of(characters.begin(), characters.end(),
                                       [](char32_t c) { return c >= U' ' && c <= U'~'; });
        content += ascii ? "BT /F0 " : "BT /F2 ";
        put_number(content, size);
        content += " Tf ";
        double x0 = 0, y0 = 0;
        move(note.x_pt, sheet.height_pt - note.y_pt, x0, y0);
        if (ascii) {
            for (const char32_t c : characters)
                put_character(0, static_cast<char>(c));
            content += ")Tj ET\n";
            return true;
        }
        content.back() = '<';
        notes_drawn = true;
        for (const char32_t c : characters) {
            const unsigned glyph = face.glyph(c);
            unsigned code = 0; // .notdef, for a character the face lacks
            if (glyph != 0) {
                const auto [found, added] = note_codes.try_emplace(glyph, note_codes.size() + 1);
                if (added)
                    note_shown.push_back(c);
                code = found->second;
            }
            const unsigned char bytes[] = {static_cast<unsigned char>(code >> 8),
                                           static_cast<unsigned char>(code & 0xFF)};
            put_hex(content, bytes, 2);
        }
        content += ">Tj ET\n";
        return true;
    }

    // A font: its dictionary, descriptor and font program, cut down to the
    // characters shown.
    int write_font(int which, std::uint64_t number, std::uint64_t unicode_map)
    {
        const document_font& f = fonts[which];
        const truetype::face& face = f.face->face;
        const truetype::metrics& about = face.about();
        std::vector<char32_t> characters;
        for (char32_t c = ' '; c <= '~'; ++c) {
            if (f.used[c])
                characters.push_back(c);
        }
        std::string program;
        std::string reason;
        if (!face.subset(characters, program, reason)) {
            fail("the font " + f.face->postscript_name + " " + reason);
            return EINVAL;
        }
        const std::string name = subset_tag(program) + "+" + pdf_name(f.face->postscript_name);
        const double unit = 1000.0 / about.units_per_em;

        std::string d = "<< /Type /Font /Subtype /TrueType /BaseFont /" + name + " /FirstChar ";
        put_integer(d, characters.front());
        d += " /LastChar ";
        put_integer(d, characters.back());
        d += " /Widths [";
        for (char32_t c = characters.front(); c <= characters.back(); ++c) {
            put_number(d, f.used[c] ? face.advance(face.glyph(c)) * unit : 0);
            d += c < characters.back() ? " " : "]";
        }
        d += " /Encoding /WinAnsiEncoding /FontDescriptor ";
        put_reference(d, number + 1);
        d += " /ToUnicode ";
        put_reference(d, unicode_map);
        d += " >>";
        dictionary_object(number, d);

        // Characters of the Latin set (32), of fixed pitch (1) if so.
        dictionary_object(number + 1,
                          descriptor(f, name, about.fixed_pitch ? 33 : 32, which == 1, number + 2));
        return deflated_stream(number + 2, program, program.size());
    }

    std::string descriptor(const document_font& f, const std::string& name, int flags, bool bold,
                           std::uint64_t program)
    {
        const truetype::metrics& about = f.face->face.about();
        const double unit = 1000.0 / about.units_per_em;
        std::string d = "<< /Type /FontDescriptor /FontName /" + name + " /Flags ";
        put_integer(d, static_cast<std::uint64_t>(flags));
        d += " /FontBBox [";
        for (const int edge : {about.x_min, about.y_min, about.x_max, about.y_max}) {
            put_number(d, edge * unit);
            d += edge == about.y_max ? "]" : " ";
        }
        d += " /ItalicAngle 0 /Ascent ";
        put_number(d, about.ascender * unit);
        d += " /Descent ";
        put_number(d, about.descender * unit);
        d += " /CapHeight ";
        put_number(d, about.cap_height * unit);
        d += bold ? " /StemV 140 /FontFile2 " : " /StemV 80 /FontFile2 ";
        put_reference(d, program);
        d += " >>";
        return d;
    }

    // The notes' font, a composite font of the regular face: its dictionary,
    // the descendant font, the descriptor, the font program cut down to the
    // glyphs the notes show, and the map back to their characters.
    int write_note_font(std::uint64_t number)
    {
        const document_font& f = fonts[0];
        const truetype::face& face = f.face->face;
        std::string program;
        std::string reason;
        if (!face.subset(note_shown, program, reason)) {
            fail("the font " + f.face->postscript_name + " " + reason);
            return EINVAL;
        }
        const std::string name = subset_tag(program) + "+" + pdf_name(f.face->postscript_name);
        const double unit = 1000.0 / face.about().units_per_em;

        std::string d =
            "<< /Type /Font /Subtype /Type0 /BaseFont /" + name + " /Encoding /Identity-H /DescendantFonts [";
        put_reference(d, number + 1);
        d += "] /ToUnicode ";
        put_reference(d, number + 4);
        d += " >>";
        dictionary_object(number, d);

        d = "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /" + name +
            " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor ";
        put_reference(d, number + 2);
        d += " /CIDToGIDMap /Identity /W [1 [";
        for (const char32_t c : note_shown) {
            put_number(d, face.advance(face.glyph(c)) * unit);
            d += ' ';
        }
        d += "]] >>";
        dictionary_object(number + 1, d);

        // Symbolic (4): the glyphs are found by code, not by a character set.
        dictionary_object(number + 2,
                          descriptor(f, name, face.about().fixed_pitch ? 5 : 4, false, number + 3));
        if (const int problem = deflated_stream(number + 3, program, program.size()); problem != 0)
            return problem;
        return deflated_stream(number + 4, note_unicode_map(note_shown), 0);
    }
};

pdf_writer::pdf_writer(const paper& sheet, const pdf_info& info, face_finder faces, const byte_sink& out)
    : state_(std::make_unique<state>(sheet, info, std::move(faces), out))
{
}

pdf_writer::~pdf_writer() = default;

bool pdf_writer::add(const page& sheet_glyphs, const std::vector<page_note>& notes, std::string& error)
{
    state& s = *state_;
    if (s.error.empty() && s.finished)
        s.fail("the document is finished");
    if (s.error.empty() && s.describe(sheet_glyphs, notes) && s.pages == 0) {
        if (const int result = deflateInit(&s.z, Z_DEFAULT_COMPRESSION); result != Z_OK)
            s.fail(std::strerror(result == Z_MEM_ERROR ? ENOMEM : EINVAL));
        s.z_ready = s.error.empty();
        // The binary comment tells transfer programs that the file is binary.
        s.emit("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
    }
    if (s.error.empty()) {
        const std::uint64_t content = first_page_object + 2 * s.pages;
        if (const int problem = s.deflated_stream(content, s.content, 0); problem != 0)
            s.fail(std::strerror(problem));
        std::string page = "<< /Type /Page /Parent 2 0 R /Contents ";
        put_reference(page, content);
        page += " >>";
        s.dictionary_object(content + 1, page);
        ++s.pages;
    }
    error = s.error;
    return s.error.empty();
}

void pdf_writer::place(const form_placement& at) { state_->set_place(at); }

bool pdf_writer::output_failed() const { return state_->sink_error != 0; }

bool pdf_writer::finish(std::string& error)
{
    state& s = *state_;
    if (s.error.empty() && s.finished)
        s.fail("the document is finished");
    s.finished = true;
    if (s.error.empty() && s.pages == 0)
        s.fail("nothing to print");
    if (!s.error.empty()) {
        error = s.error;
        return false;
    }

    std::uint64_t next = first_page_object + 2 * s.pages;
    std::string resources = " /Resources << /Font << ";
    const bool any_font = s.fonts[0].used.any() || s.fonts[1].used.any();
    const std::uint64_t unicode_map = any_font ? next++ : 0;
    if (any_font) {
        if (const int problem = s.deflated_stream(unicode_map, to_unicode, 0); problem != 0)
            s.fail(std::strerror(problem));
    }
    for (int which = 0; which < 2 && s.error.empty(); ++which) {
        if (s.fonts[which].used.none())
            continue;
        resources += which ? "/F1 " : "/F0 ";
        put_reference(resources, next);
        resources += ' ';
        if (const int problem = s.write_font(which, next, unicode_map); problem != 0)
            s.fail(std::strerror(problem));
        next += 3;
    }
    if (s.error.empty() && s.notes_drawn) {
        resources += "/F2 ";
        put_reference(resources, next);
        resources += ' ';
        if (const int problem = s.write_note_font(next); problem != 0)
            s.fail(std::strerror(problem));
        next += 5;
    }
    resources += ">> >>";

    const std::uint64_t info = next++;
    std::string d = "<< /Producer (Tallora) /CreationDate (" + creation_date() + ")";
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

    // The page tree, written a piece at a time: it names every page. What
    // all pages share, their size and resources, is said here once.
    s.begin_object(2);
    d = "<< /Type /Pages /Count ";
    put_integer(d, s.pages);
    d += " /MediaBox [0 0 ";
    put_number(d, s.sheet.width_pt);
    d += ' ';
    put_number(d, s.sheet.height_pt);
    d += "]" + resources + " /Kids [";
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
        if (d.size() > 60000 || n + 1 == next) {
            s.emit(d);
            d.clear();
        }
    }
    // The file's identifier is the digest of all that comes before it: the
    // same document has the same one.
    const auto id = s.digest.finish();
    std::string hex;
    put_hex(hex, id.data(), id.size());
    d = "trailer\n<< /Size ";
    put_integer(d, next);
    d += " /Root 1 0 R /Info ";
    put_reference(d, info);
    d += " /ID [<" + hex + "> <" + hex + ">] >>\nstartxref\n";
    put_integer(d, xref);
    d += "\n%%EOF\n";
    s.emit(d);
    error = s.error;
    return s.error.empty();
}

} // namespace render
