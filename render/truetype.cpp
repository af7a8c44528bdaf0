/*
 * Parses a TrueType file into a table directory, glyph offsets and a Unicode map, and builds a
 * smaller font from it. open() has to succeed first, since it checks the offsets and counts that
 * the other methods index with. subset() chooses glyphs through glyph(), adds the parts of
 * composite ones, renumbers them and has font_file() assemble the tables. Reads go through a
 * bounds-checked reader whose `bad` flag stays set, so a run of reads can be judged once at its
 * end.
 */
#include "truetype.h"

#include <algorithm>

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
        // Subtracting after the first test keeps this right for offsets so large that at + 2 would
        // wrap around.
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

void set16(std::string& out, std::size_t at, std::uint32_t value)
{
    out[at] = static_cast<char>(value >> 8 & 0xFF);
    out[at + 1] = static_cast<char>(value & 0xFF);
}

void pad4(std::string& out) { out.append((4 - out.size() % 4) % 4, '\0'); }

// Sums big-endian 32-bit words modulo 2^32. A last word of fewer than 4 bytes counts as if filled
// with zeros, so the sum is the same before and after pad4().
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
constexpr std::uint32_t has_instructions = 0x0100;

// Where each component record of a composite glyph starts, and where the
// records end.
struct component_records {
    std::vector<std::size_t> starts;
    std::size_t end = 0;
    std::size_t last_flags = 0; // the offset of the last record's flags
};

bool read_components(std::string_view glyph, component_records& records)
{
    reader r{glyph};
    // The records follow the glyph's 10-byte header. Each has 4 bytes for flags and glyph number,
    // 2 or 4 for the arguments and 0, 2, 4 or 8 for the scale: word arguments with a single scale
    // make 4 + 4 + 2 = 10 bytes.
    std::size_t at = 10;
    std::uint32_t flags = more_components;
    while (flags & more_components && !r.bad) {
        records.starts.push_back(at);
        records.last_flags = at;
        flags = r.u16(at);
        r.u16(at + 2);
        at += 4 + ((flags & words_as_arguments) ? 4 : 2);
        at += (flags & has_scale) ? 2 : (flags & has_x_and_y_scale) ? 4 : (flags & has_two_by_two) ? 8 : 0;
    }
    records.end = at;
    // Arguments and scale are skipped without being read, so this comparison is what notices when
    // those of the last record run past the end.
    return !r.bad && at <= glyph.size();
}

bool composite(std::string_view glyph) { return glyph.size() >= 10 && reader{glyph}.s16(0) < 0; }

// The glyph without its instructions, or empty when it is damaged (a glyph
// with no outline is empty to begin with).
std::string without_instructions(std::string_view glyph)
{
    reader r{glyph};
    if (glyph.empty())
        return {};
    if (composite(glyph)) {
        component_records records;
        if (!read_components(glyph, records))
            return {};
        // A composite glyph's instructions come after its last record, so cutting there drops
        // them, and the flag that announces them has to go too. The records keep their offsets.
        std::string out(glyph.substr(0, records.end));
        set16(out, records.last_flags, r.u16(records.last_flags) & ~has_instructions);
        return out;
    }
    const std::size_t contours = r.u16(0);
    // The length of the instructions follows the 10-byte header and one 2-byte entry per contour.
    // With 2 contours it is at 14, and 20 bytes of instructions put the rest of the outline at 14
    // + 2 + 20 = 36.
    const std::size_t length_at = 10 + 2 * contours;
    const std::size_t instructions = r.u16(length_at);
    const std::size_t rest = length_at + 2 + instructions;
    if (r.bad || rest > glyph.size())
        return {};
    std::string out(glyph.substr(0, length_at + 2));
    set16(out, length_at, 0);
    out.append(glyph.substr(rest));
    return out;
}

// A cmap subtable of format 4 that maps `characters` (ascending) to glyphs
// 1, 2, ...: one segment for each run of consecutive characters.
std::string unicode_map(const std::vector<char32_t>& characters, const std::vector<unsigned>& glyphs)
{
    struct segment {
        std::uint32_t start, end, delta;
    };
    std::vector<segment> segments;
    for (std::size_t i = 0; i < characters.size(); ++i) {
        const std::uint32_t c = characters[i];
        // A reader adds delta to the character modulo 65536. For 'A' (65) as glyph 1 it is 1 - 65,
        // or 0xFFC0, and 'B' as glyph 2 has the same, so both share a segment. Neighbouring
        // characters whose glyph numbers are not neighbours get separate segments.
        const std::uint32_t delta = (glyphs[i] - c) & 0xFFFF;
        if (!segments.empty() && segments.back().end + 1 == c && segments.back().delta == delta)
            segments.back().end = c;
        else
            segments.push_back({c, c, delta});
    }
    // Format 4 has to end with a segment for 0xFFFF; delta 1 wraps it round to glyph 0.
    segments.push_back({0xFFFF, 0xFFFF, 1});
    const auto count = static_cast<std::uint32_t>(segments.size());
    // These give the format's binary search fields. Five segments make power 4 and selector 2, and
    // the fields 8, 2 and 10 - 8 = 2.
    std::uint32_t power = 1, selector = 0;
    while (power * 2 <= count) {
        power *= 2;
        ++selector;
    }
    std::string sub;
    put16(sub, 4);
    put16(sub, 16 + 8 * count);
    put16(sub, 0); // language
    put16(sub, 2 * count);
    put16(sub, 2 * power);
    put16(sub, selector);
    put16(sub, 2 * count - 2 * power);
    for (const segment& s : segments)
        put16(sub, s.end);
    put16(sub, 0);
    for (const segment& s : segments)
        put16(sub, s.start);
    for (const segment& s : segments)
        put16(sub, s.delta);
    // A range offset of 0 tells a reader to use delta alone, so no glyph array follows.
    for (std::uint32_t i = 0; i < count; ++i)
        put16(sub, 0);

    std::string cmap;
    put16(cmap, 0); // version
    put16(cmap, 1); // one subtable: Windows (3), Unicode BMP (1)
    put16(cmap, 3);
    put16(cmap, 1);
    put32(cmap, 12);
    return cmap + sub;
}

// The tables of a font program as one file: the directory, then the tables,
// each on a 4-byte boundary, and head's checksum adjustment set.
std::string font_file(const std::map<std::uint32_t, std::string>& tables)
{
    // `tables` must hold head with its adjustment field at 0, because the checksums below are
    // taken before the real value is known.
    const auto count = static_cast<std::uint32_t>(tables.size());
    std::uint32_t power = 1, selector = 0;
    while (power * 2 <= count) {
        power *= 2;
        ++selector;
    }
    std::string font;
    put32(font, 0x00010000);
    put16(font, count);
    put16(font, power * 16);
    put16(font, selector);
    put16(font, count * 16 - power * 16);
    std::size_t offset = 12 + 16 * std::size_t{count};
    std::size_t head_at = 0;
    // The map yields the tags in ascending order, as the directory requires. The second loop uses
    // the same order, so the tables land at the offsets written here.
    for (const auto& [t, bytes] : tables) {
        put32(font, t);
        put32(font, checksum(bytes));
        put32(font, static_cast<std::uint32_t>(offset));
        put32(font, static_cast<std::uint32_t>(bytes.size()));
        if (t == tag("head"))
            head_at = offset;
        offset += (bytes.size() + 3) / 4 * 4;
    }
    for (const auto& [t, bytes] : tables) {
        font += bytes;
        pad4(font);
    }
    // Chosen so that the sum of the whole file, once this value is in place, is 0xB1B0AFBA modulo
    // 2^32.
    const std::uint32_t adjustment = 0xB1B0AFBA - checksum(font);
    std::string adjusted;
    put32(adjusted, adjustment);
    font.replace(head_at + 8, 4, adjusted);
    return font;
}

} // namespace

std::string_view face::table_bytes(std::uint32_t t) const
{
    const auto found = tables_.find(t);
    if (found == tables_.end())
        return {};
    // The view points into file_, so it lasts only until the next open(). The range was checked
    // there.
    return std::string_view(file_).substr(found->second.offset, found->second.length);
}

std::string_view face::glyph_data(unsigned glyph) const
{
    if (glyph + 1 >= glyph_offsets_.size())
        return {};
    return table_bytes(tag("glyf"))
        .substr(glyph_offsets_[glyph], glyph_offsets_[glyph + 1] - glyph_offsets_[glyph]);
}

bool face::open(std::string file, unsigned index, std::string& error)
{
    file_ = std::move(file);
    tables_.clear();
    glyph_offsets_.clear();
    reader r{file_};
    std::size_t start = 0;
    // A collection starts with a list of offsets, one for each face; a plain font has its
    // directory at 0, and `index` is not looked at.
    if (r.u32(0) == tag("ttcf")) {
        if (index >= r.u32(8)) {
            error = "has no face " + std::to_string(index);
            return false;
        }
        start = r.u32(12 + 4 * index);
    }
    const std::uint32_t version = r.u32(start);
    if (r.bad || (version != 0x00010000 && version != tag("true"))) {
        error = "is not a TrueType font";
        return false;
    }
    const std::uint32_t count = r.u16(start + 4);
    for (std::uint32_t i = 0; i < count && !r.bad; ++i) {
        const std::size_t record = start + 12 + 16 * i;
        const std::uint32_t offset = r.u32(record + 8);
        const std::uint32_t length = r.u32(record + 12);
        if (offset > file_.size() || file_.size() - offset < length)
            r.bad = true;
        else
            tables_[r.u32(record)] = {offset, length};
    }
    // Outlines in glyf and loca are what makes a font TrueType; a font with
    // CFF outlines has neither.
    if (!r.bad && (!tables_.contains(tag("glyf")) || !tables_.contains(tag("loca")))) {
        error = "is not a TrueType font";
        return false;
    }
    for (const char* name : {"head", "hhea", "maxp", "hmtx", "cmap"}) {
        if (!tables_.contains(tag(name)))
            r.bad = true;
    }

    reader head{table_bytes(tag("head"))};
    reader hhea{table_bytes(tag("hhea"))};
    reader maxp{table_bytes(tag("maxp"))};
    reader loca{table_bytes(tag("loca"))};
    const std::size_t glyf_size = table_bytes(tag("glyf")).size();
    about_ = {};
    about_.units_per_em = static_cast<int>(head.u16(18));
    about_.x_min = head.s16(36);
    about_.y_min = head.s16(38);
    about_.x_max = head.s16(40);
    about_.y_max = head.s16(42);
    const bool long_offsets = head.s16(50) == 1;
    about_.ascender = hhea.s16(4);
    about_.descender = hhea.s16(6);
    horizontal_metrics_ = hhea.u16(34);
    const std::uint32_t glyph_count = maxp.u16(4);
    glyph_offsets_.resize(glyph_count + 1);
    for (std::uint32_t g = 0; g <= glyph_count; ++g) {
        // Short offsets are stored halved: an entry of 100 means byte 200.
        glyph_offsets_[g] = long_offsets ? loca.u32(4 * g) : 2 * std::size_t{loca.u16(2 * g)};
        // glyph_data() subtracts neighbouring offsets, so they must not descend.
        if (glyph_offsets_[g] > glyf_size || (g > 0 && glyph_offsets_[g] < glyph_offsets_[g - 1]))
            loca.bad = true;
    }
    // Long entries take 4 bytes and the remaining glyphs 2 each, 4h + 2(n - h) = 2(n + h): 100
    // glyphs with 3 long entries need 206 bytes. At least one long entry is required because
    // advance() falls back on the last.
    const bool metrics_fit =
        horizontal_metrics_ >= 1 && horizontal_metrics_ <= glyph_count &&
        table_bytes(tag("hmtx")).size() >= 2 * std::size_t{glyph_count + horizontal_metrics_};
    if (r.bad || head.bad || hhea.bad || maxp.bad || loca.bad || !metrics_fit || glyph_count == 0 ||
        about_.units_per_em == 0 || head.u32(12) != 0x5F0F3CF5) {
        error = "is damaged";
        return false;
    }

    // The Unicode map a PDF reader would take: Windows Unicode (BMP), or
    // else a Unicode platform map, of format 4.
    const table cmap = tables_[tag("cmap")];
    reader c{table_bytes(tag("cmap"))};
    unicode_map_ = 0;
    int best = 0;
    for (std::uint32_t i = 0, n = c.u16(2); i < n && !c.bad; ++i) {
        const std::uint32_t platform = c.u16(4 + 8 * i);
        const std::uint32_t encoding = c.u16(6 + 8 * i);
        const std::uint32_t offset = c.u32(8 + 8 * i);
        const int rank = platform == 3 && encoding == 1 ? 2 : platform == 0 ? 1 : 0;
        // Only a higher rank replaces the choice, so the first of equals wins. An offset outside
        // the table sets c.bad, which ends the search but keeps a map already found.
        if (rank > best && c.u16(offset) == 4 && !c.bad) {
            best = rank;
            unicode_map_ = cmap.offset + offset;
        }
    }
    if (best == 0) {
        error = "has no Unicode character map";
        return false;
    }

    // The field at 88 exists only from version 2 of OS/2 on. The fallback calls glyph(), which
    // needs unicode_map_ and glyph_offsets_, so this has to come after both are set.
    if (const std::string_view os2 = table_bytes(tag("OS/2")); os2.size() >= 90 && reader{os2}.u16(0) >= 2) {
        about_.cap_height = reader{os2}.s16(88);
    } else if (const std::string_view h = glyph_data(glyph('H')); h.size() >= 10) {
        about_.cap_height = reader{h}.s16(8);
    } else {
        about_.cap_height = about_.ascender;
    }
    if (const std::string_view post = table_bytes(tag("post")); post.size() >= 16)
        about_.fixed_pitch = reader{post}.u32(12) != 0;
    return true;
}

unsigned face::glyph(char32_t c) const
{
    if (c > 0xFFFF || unicode_map_ == 0)
        return 0;
    reader r{std::string_view(file_).substr(unicode_map_)};
    const std::size_t segments = r.u16(6) / 2;
    const std::size_t ends = 14;
    // The 2 extra bytes are the padding between ends and starts. With 3 segments the arrays begin
    // at 14, 22, 28 and 34.
    const std::size_t starts = ends + 2 * segments + 2;
    const std::size_t deltas = starts + 2 * segments;
    const std::size_t range_offsets = deltas + 2 * segments;
    // The first segment that ends at or after `c`; the ends ascend.
    std::size_t low = 0, high = segments;
    while (low < high && !r.bad) {
        const std::size_t middle = (low + high) / 2;
        if (r.u16(ends + 2 * middle) < c)
            low = middle + 1;
        else
            high = middle;
    }
    if (low == segments || r.u16(starts + 2 * low) > c)
        return 0;
    const std::uint32_t delta = r.u16(deltas + 2 * low);
    const std::uint32_t range_offset = r.u16(range_offsets + 2 * low);
    std::uint32_t g = c;
    if (range_offset != 0) {
        // A range offset counts from its own position, and the glyph number lies that far on, plus
        // 2 bytes for each character after the segment's start. A 0 found there means no glyph, so
        // delta is not added.
        g = r.u16(range_offsets + 2 * low + range_offset + 2 * (c - r.u16(starts + 2 * low)));
        if (g == 0)
            return 0;
    }
    g = (g + delta) & 0xFFFF;
    // A number the font has no glyph for becomes 0, so subset() may index by the result.
    return r.bad || g + 1 >= glyph_offsets_.size() ? 0 : g;
}

int face::advance(unsigned glyph) const
{
    reader r{table_bytes(tag("hmtx"))};
    // Glyphs past the long entries share the last one's advance: with 3 long entries, glyph 7
    // reads entry 2, at byte 8.
    return static_cast<int>(r.u16(4 * std::min(glyph, horizontal_metrics_ - 1)));
}

bool face::subset(const std::vector<char32_t>& characters, std::string& font, std::string& error) const
{
    // Old glyph numbers in their new order; `renumbered` maps old to new.
    std::vector<unsigned> kept{0};
    // 0 here means not kept yet; glyph 0 stays 0, so keep() passes over it.
    std::vector<unsigned> renumbered(glyph_offsets_.size() - 1, 0);
    const auto keep = [&](unsigned g) {
        if (g != 0 && renumbered[g] == 0) {
            renumbered[g] = static_cast<unsigned>(kept.size());
            kept.push_back(g);
        }
    };
    std::vector<char32_t> mapped;
    for (const char32_t c : characters) {
        if (const unsigned g = glyph(c); g != 0) {
            keep(g);
            mapped.push_back(c);
        }
    }
    // `kept` grows while this loop runs, so parts that are composite themselves are visited as
    // well; an index is used because push_back may move the elements. keep() adds a glyph once, so
    // glyphs that refer to each other cannot loop for ever. With glyph 120 built from 72 and 200,
    // {0, 120} becomes {0, 120, 72, 200}.
    for (std::size_t i = 0; i < kept.size(); ++i) {
        const std::string_view data = glyph_data(kept[i]);
        component_records records;
        if (!composite(data))
            continue;
        if (!read_components(data, records)) {
            error = "is damaged";
            return false;
        }
        for (const std::size_t at : records.starts) {
            const unsigned part = reader{data}.u16(at + 2);
            if (part + 1 >= glyph_offsets_.size()) {
                error = "is damaged";
                return false;
            }
            keep(part);
        }
    }

    std::map<std::uint32_t, std::string> out;
    std::string& glyf = out[tag("glyf")];
    std::vector<std::size_t> offsets;
    for (const unsigned g : kept) {
        offsets.push_back(glyf.size());
        std::string data = without_instructions(glyph_data(g));
        if (data.empty() && !glyph_data(g).empty()) {
            error = "is damaged";
            return false;
        }
        if (composite(data)) {
            component_records records;
            // The loop above has read these records and kept their parts, so each part has its new
            // number by now.
            read_components(data, records);
            for (const std::size_t at : records.starts)
                set16(data, at + 2, renumbered[reader{data}.u16(at + 2)]);
        }
        glyf += data;
        pad4(glyf);
    }
    offsets.push_back(glyf.size());
    // Short offsets hold half the value in 16 bits and so reach 131070 bytes. pad4() keeps the
    // offsets even, so halving loses nothing.
    const bool long_offsets = glyf.size() / 2 > 0xFFFF;
    std::string& loca = out[tag("loca")];
    for (const std::size_t offset : offsets) {
        if (long_offsets)
            put32(loca, static_cast<std::uint32_t>(offset));
        else
            put16(loca, static_cast<std::uint32_t>(offset / 2));
    }

    // Glyphs at the end that advance as far as the last long entry need no
    // long entry of their own.
    reader hmtx{table_bytes(tag("hmtx"))};
    const auto side_bearing = [&](unsigned g) {
        return g < horizontal_metrics_ ? hmtx.u16(4 * g + 2)
                                       : hmtx.u16(4 * horizontal_metrics_ + 2 * (g - horizontal_metrics_));
    };
    std::size_t long_metrics = kept.size();
    // Advances of 500, 600, 600, 600 leave 2 long entries. One stays in any case, as the format
    // needs it.
    while (long_metrics > 1 && advance(kept[long_metrics - 1]) == advance(kept[long_metrics - 2]))
        --long_metrics;
    std::string& metrics_out = out[tag("hmtx")];
    for (std::size_t i = 0; i < kept.size(); ++i) {
        if (i < long_metrics)
            put16(metrics_out, static_cast<std::uint32_t>(advance(kept[i])));
        put16(metrics_out, side_bearing(kept[i]));
    }

    std::string& hhea = out[tag("hhea")];
    hhea = table_bytes(tag("hhea"));
    // open() has read this field and those set below in maxp and head, so the copies are long
    // enough.
    set16(hhea, 34, static_cast<std::uint32_t>(long_metrics));
    std::string& maxp = out[tag("maxp")];
    maxp = table_bytes(tag("maxp"));
    set16(maxp, 4, static_cast<std::uint32_t>(kept.size()));
    std::string& head = out[tag("head")];
    head = table_bytes(tag("head"));
    head.replace(8, 4, 4, '\0');
    set16(head, 50, long_offsets ? 1 : 0);

    std::vector<char32_t> sorted = mapped;
    // unicode_map() needs ascending characters without repeats, whereas `characters` may come in
    // any order.
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    std::vector<unsigned> new_glyphs;
    for (const char32_t c : sorted)
        new_glyphs.push_back(renumbered[glyph(c)]);
    out[tag("cmap")] = unicode_map(sorted, new_glyphs);

    // The header of post only, as version 3: no glyph names.
    std::string& post = out[tag("post")];
    post = table_bytes(tag("post")).substr(0, 32);
    post.resize(32, '\0');
    post.replace(0, 4, "\0\3\0\0", 4);

    font = font_file(out);
    return true;
}

} // namespace render::truetype
