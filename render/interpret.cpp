#include "render/page_model.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

namespace render {
namespace {

constexpr unsigned char esc = 0x1B;
constexpr int tab_spacing = 8;

// The print head and the sheet under it.
struct printer {
    page_model model;
    page sheet;
    page spare;     // a sheet handed back, whose memory holds the next one
    int column = 0; // tenths of an inch
    int line = 0;
    bool wide = false;      // ESC W
    bool wide_line = false; // SO, for the current line only
    bool bold = false;

    int width() const { return (wide || wide_line) ? 2 : 1; }

    void eject()
    {
        model.pages.push_back(std::move(sheet));
        sheet = std::exchange(spare, {});
        sheet.glyphs.clear();
        line = 0;
    }

    void line_feed()
    {
        wide_line = false;
        if (++line == form_lines)
            eject();
    }

    void form_feed()
    {
        wide_line = false;
        column = 0;
        eject();
    }

    // A character cell; `ch` 0 prints nothing in it.
    void strike(char ch)
    {
        if (column + width() > form_columns) {
            column = 0;
            line_feed();
        }
        const int w = width();
        if (ch != 0)
            sheet.glyphs.push_back({ch, column, line, w, bold});
        column += w;
    }

    void blank()
    {
        if (column + width() <= form_columns)
            column += width();
    }

    void back_space() { column = std::max(0, column - width()); }

    void tab()
    {
        const int next = (column / tab_spacing + 1) * tab_spacing;
        if (next < form_columns)
            column = next;
    }

    void finish()
    {
        if (!sheet.glyphs.empty())
            eject();
    }
};

using control_action = void (*)(printer&);

struct control_entry {
    unsigned char byte;
    control_action action;
};

constexpr control_entry control_table[] = {
    {0x08, [](printer& p) { p.back_space(); }},     {0x09, [](printer& p) { p.tab(); }},
    {0x0A, [](printer& p) { p.line_feed(); }},      {0x0B, [](printer& p) { p.line_feed(); }},
    {0x0C, [](printer& p) { p.form_feed(); }},      {0x0D, [](printer& p) { p.column = 0; }},
    {0x0E, [](printer& p) { p.wide_line = true; }}, {0x14, [](printer& p) { p.wide_line = false; }},
};

unsigned byte_at(std::string_view s, std::size_t i)
{
    return i < s.size() ? static_cast<unsigned char>(s[i]) : 0u;
}

unsigned count_at(std::string_view s, std::size_t i) { return byte_at(s, i) + 256u * byte_at(s, i + 1); }

// Parameter lengths that depend on the parameters themselves; each gets the
// bytes after "ESC x" that are at hand and answers how many of them the
// command takes. A sequence still arriving gets an answer larger than the
// bytes at hand (missing bytes read as 0, which never shortens it), and an
// answer within them is final. No rule looks further than settled_length
// bytes, so with that many at hand even a longer answer is final.
using length_rule = std::size_t (*)(std::string_view);
constexpr std::size_t settled_length = 40;

// Up to `most` values ended by NUL (tab stop lists).
template <std::size_t most>
std::size_t until_nul(std::string_view s)
{
    const std::size_t n = std::min(s.size(), most);
    const std::size_t nul = s.substr(0, n).find('\0');
    if (nul != std::string_view::npos)
        return nul + 1;
    return n == most ? most : n + 1;
}

std::size_t page_length(std::string_view s) { return byte_at(s, 0) == 0 ? 2 : 1; }

// ESC b: a channel number, then a tab stop list.
std::size_t vfu_channel(std::string_view s) { return s.empty() ? 1 : 1 + until_nul<17>(s.substr(1)); }

std::size_t dot_graphics(std::string_view s) { return 2 + count_at(s, 0); }

std::size_t bit_image(std::string_view s)
{
    // Density modes up to 7 send one byte per column; 24-pin modes three
    // (32 to 40) or six (71 to 73).
    const unsigned mode = byte_at(s, 0);
    const unsigned per_column = mode >= 71 ? 6 : mode >= 32 ? 3 : 1;
    return 3 + std::size_t{count_at(s, 1)} * per_column;
}

std::size_t nine_pin_graphics(std::string_view s) { return 3 + 2 * std::size_t{count_at(s, 1)}; }

std::size_t extended_command(std::string_view s) { return 3 + count_at(s, 1); }

std::size_t user_characters(std::string_view s)
{
    // ESC & NUL n m, then 12 bytes for each character n to m.
    const unsigned first = byte_at(s, 1);
    const unsigned last = byte_at(s, 2);
    return 3 + (last >= first ? std::size_t{last - first + 1} * 12 : 0);
}

std::size_t raster_graphics(std::string_view s)
{
    // ESC . c v h m nL nH; uncompressed data is m rows of nL + 256 nH dots.
    const std::size_t rows = byte_at(s, 3);
    const std::size_t dots = count_at(s, 4);
    return 6 + (byte_at(s, 0) == 0 ? rows * ((dots + 7) / 8) : 0);
}

using escape_action = void (*)(printer&, std::string_view params);

void set_double_width(printer& p, std::string_view params)
{
    const unsigned n = byte_at(params, 0);
    if (n == 1 || n == '1')
        p.wide = true;
    if (n == 0 || n == '0') {
        p.wide = false;
        p.wide_line = false;
    }
}

struct escape_entry {
    unsigned char code;
    std::size_t fixed = 0;
    length_rule variable = nullptr;
    escape_action action = nullptr;
};

constexpr escape_entry escape_table[] = {
    {'@', 0, nullptr, [](printer& p, std::string_view) { p.wide = p.wide_line = p.bold = false; }},
    {'E', 0, nullptr, [](printer& p, std::string_view) { p.bold = true; }},
    {'F', 0, nullptr, [](printer& p, std::string_view) { p.bold = false; }},
    {'W', 1, nullptr, set_double_width},
    {0x0E, 0, nullptr, [](printer& p, std::string_view) { p.wide_line = true; }},
    {0x0F},
    {'G'},
    {'H'},
    {'4'},
    {'5'},
    {'0'},
    {'1'},
    {'2'},
    {'6'},
    {'7'},
    {'8'},
    {'9'},
    {'<'},
    {'M'},
    {'P'},
    {'g'},
    {'O'},
    {'T'},
    {'#'},
    {'='},
    {'>'},
    {'3', 1},
    {'A', 1},
    {'J', 1},
    {'j', 1},
    {'N', 1},
    {'Q', 1},
    {'l', 1},
    {'R', 1},
    {'t', 1},
    {'U', 1},
    {'-', 1},
    {'S', 1},
    {'x', 1},
    {'k', 1},
    {'!', 1},
    {'p', 1},
    {'w', 1},
    {'q', 1},
    {'a', 1},
    {'r', 1},
    {'s', 1},
    {'I', 1},
    {'m', 1},
    {'/', 1},
    {'%', 1},
    {'+', 1},
    {'h', 1},
    {'i', 1},
    {' ', 1},
    {0x19, 1},
    {'e', 2},
    {'f', 2},
    {'$', 2},
    {'\\', 2},
    {'?', 2},
    {'c', 2},
    {'X', 3},
    {':', 3},
    {'C', 0, page_length},
    {'D', 0, until_nul<33>},
    {'B', 0, until_nul<17>},
    {'b', 0, vfu_channel},
    {'K', 0, dot_graphics},
    {'L', 0, dot_graphics},
    {'Y', 0, dot_graphics},
    {'Z', 0, dot_graphics},
    {'*', 0, bit_image},
    {'^', 0, nine_pin_graphics},
    {'(', 0, extended_command},
    {'&', 0, user_characters},
    {'.', 0, raster_graphics},
};

const escape_entry* find_escape(unsigned char code)
{
    const auto* entry = std::find_if(std::begin(escape_table), std::end(escape_table),
                                     [code](const escape_entry& e) { return e.code == code; });
    return entry == std::end(escape_table) ? nullptr : entry;
}

// The length of the sequence after its ESC, its code and parameters, by the
// bytes at hand: larger than rest.size() while the sequence is still
// arriving. An unknown code takes no parameters.
std::size_t sequence_length(const escape_entry* entry, std::string_view rest)
{
    if (rest.empty() || !entry)
        return 1;
    const std::string_view params = rest.substr(1);
    return 1 + (entry->variable ? entry->variable(params) : entry->fixed);
}

} // namespace

struct interpreter::state {
    printer p;
    bool escaping = false;  // an ESC was read and its sequence is not complete
    std::string pending;    // the bytes after that ESC, while they arrive in pieces
    std::uint64_t skip = 0; // data bytes of a long command still to come
    bool finished = false;

    void ordinary(unsigned char b)
    {
        static constexpr auto controls = [] {
            std::array<control_action, 32> table{};
            for (const auto& entry : control_table)
                table[entry.byte] = entry.action;
            return table;
        }();
        if (b < 0x20) {
            if (controls[b])
                controls[b](p);
        } else if (b == ' ') {
            p.blank();
        } else if (b < 0x7F) {
            p.strike(static_cast<char>(b));
        } else if (b >= 0xA0) {
            p.strike(0);
        }
    }

    // Goes on with the escape sequence being read, `more` being the bytes
    // that follow what is pending. Answers how many of them it used.
    std::size_t escape(std::string_view more)
    {
        const std::size_t before = pending.size();
        if (before > 0)
            pending.append(more.substr(0, settled_length + 1 - before));
        const std::string_view rest = before > 0 ? std::string_view(pending) : more;
        const escape_entry* entry = rest.empty() ? nullptr : find_escape(static_cast<unsigned char>(rest[0]));
        const std::size_t length = sequence_length(entry, rest);
        if (length <= rest.size()) {
            if (entry && entry->action)
                entry->action(p, rest.substr(1, length - 1));
            escaping = false;
            pending.clear();
            return length > before ? length - before : 0;
        }
        const std::size_t used = rest.size() - before;
        if (rest.size() > settled_length) {
            // Only data is missing, and no command acts on its data.
            skip = length - rest.size();
            escaping = false;
            pending.clear();
        } else if (before == 0) {
            pending.assign(rest);
        }
        return used;
    }
};

interpreter::interpreter() : state_(std::make_unique<state>()) {}

interpreter::~interpreter() = default;

void interpreter::feed(std::string_view bytes)
{
    state& s = *state_;
    std::size_t i = 0;
    while (i < bytes.size()) {
        if (s.skip > 0) {
            const std::size_t take =
                static_cast<std::size_t>(std::min<std::uint64_t>(s.skip, bytes.size() - i));
            s.skip -= take;
            i += take;
            continue;
        }
        if (s.escaping) {
            i += s.escape(bytes.substr(i));
            continue;
        }
        while (i < bytes.size()) {
            const auto b = static_cast<unsigned char>(bytes[i++]);
            if (b == esc) {
                s.escaping = true;
                break;
            }
            s.ordinary(b);
        }
    }
}

void interpreter::finish()
{
    if (state_->finished)
        return;
    state_->finished = true;
    state_->escaping = false;
    state_->pending.clear();
    state_->p.finish();
}

std::vector<page> interpreter::take_sheets() { return std::exchange(state_->p.model.pages, {}); }

void interpreter::reuse(page&& sheet) { state_->p.spare = std::move(sheet); }

std::size_t interpreter::glyphs_in_printer() const { return state_->p.sheet.glyphs.size(); }

page_model interpret(std::string_view bytes)
{
    interpreter reader;
    reader.feed(bytes);
    reader.finish();
    return {reader.take_sheets()};
}

} // namespace render
