#include "truetype.h"

#include <cstdint>
#include <map>

namespace render::truetype {
namespace {

// A table tag: four characters as a big-endian number.
constexpr std::uint32_t tag(std::string_view name)
{
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i)
        value = value << 8 | (i < name.size() ? static_cast<unsigned char>(name[i]) : 0u);
    return value;
}

// Big-endian numbers; a read past the end gives 0 and marks the data bad.
struct reader {
    std::string_view data;
    bool bad = false;

    std::uint32_t u16(std::size_t at)
    {
        if (at > data.size() || data.size() - at < 2) {
            bad = true;
            return 0;
        }
        return static_cast<std::uint32_t>(static_cast<unsigned char>(data[at])) << 8 |
               static_cast<unsigned char>(data[at + 1]);
    }
    std::uint32_t u32(std::size_t at) { return u16(at) << 16 | u16(at + 2); }
    int s16(std::size_t at) { return static_cast<std::int16_t>(u16(at)); }
};

void put16(std::string& out, std::uint32_t value)
{
    out += static_cast<char>(value >> 8 & 0xFF);
    out += static_cast<char>(value & 0xFF);
}

void put32(std::string& out, std::uint32_t value)
{
    put16(out, value >> 16);
    put16(out, value & 0xFFFF);
}

void pad4(std::string& out) { out.append((4 - out.size() % 4) % 4, '\0'); }

std::uint32_t checksum(std::string_view bytes)
{
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < bytes.size(); i += 4) {
        std::uint32_t word = 0;
        for (std::size_t j = 0; j < 4; ++j)
            word = word << 8 | (i + j < bytes.size() ? static_cast<unsigned char>(bytes[i + j]) : 0u);
        sum += word;
    }
    return sum;
}

// Composite glyph flags.
constexpr std::uint32_t words_as_arguments = 0x0001;
constexpr std::uint32_t has_scale = 0x0008;
constexpr std::uint32_t more_components = 0x0020;
constexpr std::uint32_t has_x_and_y_scale = 0x0040;
constexpr std::uint32_t has_two_by_two = 0x0080;

// The glyphs a composite glyph is built from.
std::vector<unsigned> components(std::string_view glyph, bool& bad)
{
    std::vector<unsigned> parts;
    reader r{glyph};
    if (glyph.size() < 10 || r.s16(0) >= 0)
        return parts;
    std::size_t at = 10;
    std::uint32_t flags = more_components;
    while (flags & more_components && !r.bad) {
        flags = r.u16(at);
        parts.push_back(r.u16(at + 2));
        at += 4 + ((flags & words_as_arguments) ? 4 : 2);
        at += (flags & has_scale) ? 2 : (flags & has_x_and_y_scale) ? 4 : (flags & has_two_by_two) ? 8 : 0;
    }
    bad = bad || r.bad;
    return parts;
}

// The tables kept, by tag; glyf and loca are made anew, post is cut short.
constexpr std::uint32_t kept_tables[] = {tag("cmap"), tag("cvt "), tag("fpgm"), tag("head"), tag("hhea"),
                                         tag("hmtx"), tag("maxp"), tag("OS/2"), tag("prep")};

// A Unicode character map (Windows, Unicode BMP or full): what a PDF
// reader looks characters up in.
bool has_unicode_map(std::string_view cmap)
{
    reader r{cmap};
    const std::uint32_t count = r.u16(2);
    for (std::uint32_t i = 0; i < count && !r.bad; ++i) {
        if (r.u16(4 + 8 * i) == 3 && (r.u16(6 + 8 * i) == 1 || r.u16(6 + 8 * i) == 10))
            return true;
    }
    return false;
}

} // namespace

bool subset(std::string_view file, unsigned index, const std::vector<unsigned>& glyphs, std::string& font,
            metrics& about, std::string& error)
{
    reader r{file};
    std::size_t start = 0;
    if (r.u32(0) == tag("ttcf")) {
        if (index >= r.u32(8)) {
            error = "no face " + std::to_string(index) + " in the font collection";
            return false;
        }
        start = r.u32(12 + 4 * index);
    }
    const std::uint32_t version = r.u32(start);
    if (version == tag("OTTO")) {
        error = "not a TrueType font (its outlines are CFF)";
        return false;
    }
    if (version != 0x00010000 && version != tag("true")) {
        error = "not a TrueType font";
        return false;
    }

    std::map<std::uint32_t, std::string_view> tables;
    const std::uint32_t count = r.u16(start + 4);
    for (std::uint32_t i = 0; i < count && !r.bad; ++i) {
        const std::size_t record = start + 12 + 16 * i;
        const std::uint32_t offset = r.u32(record + 8);
        const std::uint32_t length = r.u32(record + 12);
        if (offset > file.size() || file.size() - offset < length)
            r.bad = true;
        else
            tables[r.u32(record)] = file.substr(offset, length);
    }
    for (const char* name : {"head", "hhea", "maxp", "hmtx", "loca", "glyf", "cmap"}) {
        if (!r.bad && !tables.contains(tag(name))) {
            error = std::string("no ") + name + " table in the font";
            return false;
        }
    }
    if (!r.bad && !has_unicode_map(tables[tag("cmap")])) {
        error = "no Unicode character map in the font";
        return false;
    }

    reader head{tables[tag("head")]};
    reader hhea{tables[tag("hhea")]};
    reader maxp{tables[tag("maxp")]};
    reader loca{tables[tag("loca")]};
    const std::string_view glyf = tables[tag("glyf")];
    about.units_per_em = static_cast<int>(head.u16(18));
    about.x_min = head.s16(36);
    about.y_min = head.s16(38);
    about.x_max = head.s16(40);
    about.y_max = head.s16(42);
    const bool long_offsets = head.s16(50) == 1;
    about.ascender = hhea.s16(4);
    about.descender = hhea.s16(6);
    about.cap_height = about.ascender;
    if (const auto os2 = tables.find(tag("OS/2")); os2 != tables.end() && os2->second.size() >= 90) {
        reader o{os2->second};
        if (o.u16(0) >= 2)
            about.cap_height = o.s16(88);
    }
    const std::uint32_t glyph_count = maxp.u16(4);

    std::vector<std::size_t> offsets(glyph_count + 1);
    for (std::uint32_t g = 0; g <= glyph_count; ++g) {
        offsets[g] = long_offsets ? loca.u32(4 * g) : 2 * std::size_t{loca.u16(2 * g)};
        if (offsets[g] > glyf.size() || (g > 0 && offsets[g] < offsets[g - 1]))
            loca.bad = true;
    }
    bool bad = r.bad || head.bad || hhea.bad || maxp.bad || loca.bad || about.units_per_em == 0;

    // Glyph 0 is what a reader draws for a character the font lacks.
    std::vector<bool> keep(glyph_count, false);
    std::vector<unsigned> pending = glyphs;
    pending.push_back(0);
    while (!pending.empty() && !bad) {
        const unsigned g = pending.back();
        pending.pop_back();
        if (g >= glyph_count) {
            bad = true;
        } else if (!keep[g]) {
            keep[g] = true;
            for (const unsigned part : components(glyf.substr(offsets[g], offsets[g + 1] - offsets[g]), bad))
                pending.push_back(part);
        }
    }
    if (bad) {
        error = "the font file is damaged";
        return false;
    }

    std::map<std::uint32_t, std::string> out;
    std::string& new_glyf = out[tag("glyf")];
    std::string& new_loca = out[tag("loca")];
    for (std::uint32_t g = 0; g <= glyph_count; ++g) {
        if (long_offsets)
            put32(new_loca, static_cast<std::uint32_t>(new_glyf.size()));
        else
            put16(new_loca, static_cast<std::uint32_t>(new_glyf.size() / 2));
        if (g < glyph_count && keep[g]) {
            new_glyf.append(glyf.substr(offsets[g], offsets[g + 1] - offsets[g]));
            pad4(new_glyf);
        }
    }
    if (!long_offsets && new_glyf.size() / 2 > 0xFFFF) {
        error = "the font file is damaged";
        return false;
    }
    for (const std::uint32_t t : kept_tables) {
        if (const auto found = tables.find(t); found != tables.end())
            out[t] = std::string(found->second);
    }
    // Only the header of post: glyph names are of no use in a PDF.
    if (const auto post = tables.find(tag("post")); post != tables.end() && post->second.size() >= 32) {
        std::string& new_post = out[tag("post")];
        new_post.assign(post->second.substr(0, 32));
        new_post.replace(0, 4, "\0\3\0\0", 4);
    }
    std::string& new_head = out[tag("head")];
    if (new_head.size() < 54) {
        error = "the font file is damaged";
        return false;
    }
    new_head.replace(8, 4, 4, '\0');

    // The table directory, then the tables, each on a 4-byte boundary.
    const auto tables_out = static_cast<std::uint32_t>(out.size());
    std::uint32_t power = 1;
    std::uint32_t selector = 0;
    while (power * 2 <= tables_out) {
        power *= 2;
        ++selector;
    }
    font.clear();
    put32(font, 0x00010000);
    put16(font, tables_out);
    put16(font, power * 16);
    put16(font, selector);
    put16(font, tables_out * 16 - power * 16);
    std::size_t offset = 12 + 16 * std::size_t{tables_out};
    std::size_t head_at = 0;
    for (const auto& [t, bytes] : out) {
        put32(font, t);
        put32(font, checksum(bytes));
        put32(font, static_cast<std::uint32_t>(offset));
        put32(font, static_cast<std::uint32_t>(bytes.size()));
        if (t == tag("head"))
            head_at = offset;
        offset += (bytes.size() + 3) / 4 * 4;
    }
    for (const auto& [t, bytes] : out) {
        font += bytes;
        pad4(font);
    }
    const std::uint32_t adjustment = 0xB1B0AFBA - checksum(font);
    std::string adjusted;
    put32(adjusted, adjustment);
    font.replace(head_at + 8, 4, adjusted);
    return true;
}

} // namespace render::truetype
