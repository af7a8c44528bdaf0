#include "keys/key_parse.h"

#include "keys/pc_key.h"

#include <array>
#include <iterator>
#include <optional>
#include <string_view>

namespace keys {
namespace {

using pc_key::f2;
using pc_key::f3;
using pc_key::f4;
using pc_key::f5;
using pc_key::f6;
using pc_key::f7;
using pc_key::f8;
using pc_key::f9;
using pc_key::make;

// US layout scan code of each printable ASCII character, 0x20..0x7E.
constexpr std::array<std::uint8_t, 95> printable_scan = {
    0x39, 0x02, 0x28, 0x04, 0x05, 0x06, 0x08, 0x28, //  ! " # $ % & '
    0x0A, 0x0B, 0x09, 0x0D, 0x33, 0x0C, 0x34, 0x35, // ( ) * + , - . /
    0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, // 0 1 2 3 4 5 6 7
    0x09, 0x0A, 0x27, 0x27, 0x33, 0x0D, 0x34, 0x35, // 8 9 : ; < = > ?
    0x03, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, // @ A B C D E F G
    0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18, // H I J K L M N O
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, // P Q R S T U V W
    0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x07, 0x0C, // X Y Z [ \ ] ^ _
    0x29, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, // ` a b c d e f g
    0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18, // h i j k l m n o
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, // p q r s t u v w
    0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x29,       // x y z { | } ~
};

// Control characters whose PC code is not simply Ctrl with a letter.
struct control_key {
    unsigned char c;
    std::uint16_t code;
};
// clang-format off
constexpr control_key special_controls[] = {
    {0x00, make(0x03, 0x00)}, // Ctrl+@ (Ctrl+2)
    {0x08, pc_key::backspace},
    {0x09, pc_key::tab},
    {0x0A, pc_key::ctrl_enter},
    {0x0D, pc_key::enter},
    {0x1B, pc_key::esc},
    {0x1C, make(0x2B, 0x1C)}, // Ctrl+backslash
    {0x1D, make(0x1B, 0x1D)}, // Ctrl+]
    {0x1E, make(0x07, 0x1E)}, // Ctrl+^
    {0x1F, make(0x0C, 0x1F)}, // Ctrl+_
    {0x7F, pc_key::backspace}, // terminals send DEL for the Backspace key
};
// clang-format on

// Alt with a digit or - or = has codes of its own; other keys keep their scan code.
struct alt_key {
    unsigned char c;
    std::uint16_t code;
};
constexpr alt_key special_alts[] = {
    {'1', make(0x78, 0)}, {'2', make(0x79, 0)}, {'3', make(0x7A, 0)}, {'4', make(0x7B, 0)},
    {'5', make(0x7C, 0)}, {'6', make(0x7D, 0)}, {'7', make(0x7E, 0)}, {'8', make(0x7F, 0)},
    {'9', make(0x80, 0)}, {'0', make(0x81, 0)}, {'-', make(0x82, 0)}, {'=', make(0x83, 0)},
};

// PC codes of keys that terminals send as escape sequences, beyond those
// in pc_key.
constexpr std::uint16_t keypad_5 = make(0x4C, 0x00); // the keypad's 5 without NumLock
// The numeric keypad with NumLock on.
constexpr std::uint16_t keypad_0 = make(0x52, '0');
constexpr std::uint16_t keypad_1 = make(0x4F, '1');
constexpr std::uint16_t keypad_2 = make(0x50, '2');
constexpr std::uint16_t keypad_3 = make(0x51, '3');
constexpr std::uint16_t keypad_4 = make(0x4B, '4');
constexpr std::uint16_t keypad_5_digit = make(0x4C, '5');
constexpr std::uint16_t keypad_6 = make(0x4D, '6');
constexpr std::uint16_t keypad_7 = make(0x47, '7');
constexpr std::uint16_t keypad_8 = make(0x48, '8');
constexpr std::uint16_t keypad_9 = make(0x49, '9');
constexpr std::uint16_t keypad_point = make(0x53, '.');
constexpr std::uint16_t keypad_plus = make(0x4E, '+');
constexpr std::uint16_t keypad_minus = make(0x4A, '-');
constexpr std::uint16_t keypad_star = make(0x37, '*');
constexpr std::uint16_t keypad_slash = make(0x35, '/');

struct key_sequence {
    std::string_view bytes;
    std::uint16_t code;
};

// Every key sequence known without modifiers, with the forms that common
// terminals use besides xterm's.
constexpr key_sequence key_sequences[] = {
    // Cursor keys, in normal (CSI) and application (SS3) cursor mode.
    {"\033[A", pc_key::up},
    {"\033OA", pc_key::up},
    {"\033[B", pc_key::down},
    {"\033OB", pc_key::down},
    {"\033[C", pc_key::right},
    {"\033OC", pc_key::right},
    {"\033[D", pc_key::left},
    {"\033OD", pc_key::left},
    // Home and End: xterm in both modes, VT220 style (PuTTY, the Linux
    // console, tmux), rxvt.
    {"\033[H", pc_key::home},
    {"\033OH", pc_key::home},
    {"\033[1~", pc_key::home},
    {"\033[7~", pc_key::home},
    {"\033[F", pc_key::end},
    {"\033OF", pc_key::end},
    {"\033[4~", pc_key::end},
    {"\033[8~", pc_key::end},
    {"\033[2~", pc_key::insert},
    {"\033[3~", pc_key::del},
    {"\033[5~", pc_key::page_up},
    {"\033[6~", pc_key::page_down},
    {"\033[E", keypad_5},
    {"\033OE", keypad_5},
    {"\033[G", keypad_5},
    {"\033[Z", pc_key::shift_tab},
    // F1 to F5: VT100 style (xterm), VT220 style (PuTTY, rxvt), the Linux console.
    {"\033OP", pc_key::f1},
    {"\033[11~", pc_key::f1},
    {"\033[[A", pc_key::f1},
    {"\033OQ", f2},
    {"\033[12~", f2},
    {"\033[[B", f2},
    {"\033OR", f3},
    {"\033[13~", f3},
    {"\033[[C", f3},
    {"\033OS", f4},
    {"\033[14~", f4},
    {"\033[[D", f4},
    {"\033[15~", f5},
    {"\033[[E", f5},
    {"\033[17~", f6},
    {"\033[18~", f7},
    {"\033[19~", f8},
    {"\033[20~", f9},
    {"\033[21~", pc_key::f10},
    {"\033[23~", pc_key::f11},
    {"\033[24~", pc_key::f12},
    // The numeric keypad in application mode.
    {"\033OM", pc_key::enter},
    {"\033Op", keypad_0},
    {"\033Oq", keypad_1},
    {"\033Or", keypad_2},
    {"\033Os", keypad_3},
    {"\033Ot", keypad_4},
    {"\033Ou", keypad_5_digit},
    {"\033Ov", keypad_6},
    {"\033Ow", keypad_7},
    {"\033Ox", keypad_8},
    {"\033Oy", keypad_9},
    {"\033On", keypad_point},
    {"\033Ok", keypad_plus},
    {"\033Om", keypad_minus},
    {"\033Oj", keypad_star},
    {"\033Oo", keypad_slash},
};

// What the PC keyboard reports for a key with Shift, Alt or Ctrl held.
// Terminals send these keys with a modifier parameter, as xterm does:
// "ESC [ 1 ; 5 A" is Ctrl+Up, "ESC [ 15 ; 2 ~" Shift+F5.
struct modified_key {
    std::uint16_t plain;
    std::uint16_t shift;
    std::uint16_t alt;
    std::uint16_t ctrl;
};
constexpr modified_key modified_keys[] = {
    {pc_key::f1, make(0x54, 0x00), make(0x68, 0x00), make(0x5E, 0x00)},
    {f2, make(0x55, 0x00), make(0x69, 0x00), make(0x5F, 0x00)},
    {f3, make(0x56, 0x00), make(0x6A, 0x00), make(0x60, 0x00)},
    {f4, make(0x57, 0x00), make(0x6B, 0x00), make(0x61, 0x00)},
    {f5, make(0x58, 0x00), make(0x6C, 0x00), make(0x62, 0x00)},
    {f6, make(0x59, 0x00), make(0x6D, 0x00), make(0x63, 0x00)},
    {f7, make(0x5A, 0x00), make(0x6E, 0x00), make(0x64, 0x00)},
    {f8, make(0x5B, 0x00), make(0x6F, 0x00), make(0x65, 0x00)},
    {f9, make(0x5C, 0x00), make(0x70, 0x00), make(0x66, 0x00)},
    {pc_key::f10, make(0x5D, 0x00), make(0x71, 0x00), make(0x67, 0x00)},
    {pc_key::f11, make(0x87, 0x00), make(0x8B, 0x00), make(0x89, 0x00)},
    {pc_key::f12, make(0x88, 0x00), make(0x8C, 0x00), make(0x8A, 0x00)},
    // Shift leaves the grey cursor keys as they are.
    {pc_key::home, pc_key::home, make(0x97, 0x00), make(0x77, 0x00)},
    {pc_key::up, pc_key::up, make(0x98, 0x00), make(0x8D, 0x00)},
    {pc_key::page_up, pc_key::page_up, make(0x99, 0x00), make(0x84, 0x00)},
    {pc_key::left, pc_key::left, make(0x9B, 0x00), make(0x73, 0x00)},
    {pc_key::right, pc_key::right, make(0x9D, 0x00), make(0x74, 0x00)},
    {pc_key::end, pc_key::end, make(0x9F, 0x00), make(0x75, 0x00)},
    {pc_key::down, pc_key::down, make(0xA0, 0x00), make(0x91, 0x00)},
    {pc_key::page_down, pc_key::page_down, make(0xA1, 0x00), make(0x76, 0x00)},
    {pc_key::insert, pc_key::insert, make(0xA2, 0x00), make(0x92, 0x00)},
    {pc_key::del, pc_key::del, make(0xA3, 0x00), make(0x93, 0x00)},
};

// xterm's modifier parameter: 1 + (1 Shift, 2 Alt, 4 Ctrl); other
// combinations have no PC code.
constexpr std::uint16_t modified_key::*modifier_columns[] = {
    nullptr, nullptr, &modified_key::shift, &modified_key::alt, nullptr, &modified_key::ctrl,
};

// Which string an introducer (the byte after ESC) begins.
struct string_introducer {
    unsigned char letter;
    open_sequence kind;
};
constexpr string_introducer string_introducers[] = {
    {'P', open_sequence::control_string}, // DCS
    {'X', open_sequence::control_string}, // SOS
    {'^', open_sequence::control_string}, // PM
    {'_', open_sequence::control_string}, // APC
    {']', open_sequence::command_string}, // OSC
};

// The 8-bit forms of the introducers, read as ESC and the letter outside
// UTF-8 (in UTF-8 these bytes are parts of characters).
struct eight_bit_introducer {
    unsigned char byte;
    unsigned char letter;
};
constexpr eight_bit_introducer eight_bit_introducers[] = {
    {0x8F, 'O'}, {0x90, 'P'}, {0x98, 'X'}, {0x9B, '['}, {0x9D, ']'}, {0x9E, '^'}, {0x9F, '_'},
};

constexpr unsigned char esc = 0x1B;
constexpr unsigned char bel = 0x07;
constexpr unsigned char can = 0x18;
constexpr unsigned char sub = 0x1A;
constexpr unsigned char eight_bit_string_terminator = 0x9C;

unsigned char byte(char c) { return static_cast<unsigned char>(c); }

parsed_key incomplete() { return {}; }

parsed_key key(std::size_t length, std::uint16_t code)
{
    return {parsed_key::kind::key, length, code, open_sequence::none};
}

parsed_key dropped(std::size_t length, open_sequence open = open_sequence::none)
{
    return {parsed_key::kind::dropped, length, 0, open};
}

// Bytes that stop short: wait for the rest, or drop them once none will come.
parsed_key unfinished(std::string_view bytes, bool complete)
{
    return complete ? dropped(bytes.size()) : incomplete();
}

open_sequence string_kind(unsigned char letter)
{
    for (const string_introducer& s : string_introducers)
        if (s.letter == letter)
            return s.kind;
    return open_sequence::none;
}

// The key "ESC `introducer` `parameters` `final_byte`" is without modifiers.
std::uint16_t known_sequence(char introducer, std::string_view parameters, char final_byte)
{
    for (const key_sequence& k : key_sequences)
        if (k.bytes.size() == parameters.size() + 3 && k.bytes[1] == introducer &&
            k.bytes.back() == final_byte && k.bytes.substr(2, parameters.size()) == parameters)
            return k.code;
    return pc_key::none;
}

// A key sent with xterm's modifier parameter: "CSI 1 ; m X", "CSI n ; m ~",
// or "SS3 m X" as older xterms send F1 to F4.
std::uint16_t modified_sequence(char introducer, std::string_view parameters, char final_byte)
{
    const std::size_t separator = parameters.find(';');
    std::string_view first = parameters;
    std::string_view modifier;
    if (separator != std::string_view::npos) {
        first = parameters.substr(0, separator);
        modifier = parameters.substr(separator + 1);
    } else if (introducer == 'O') {
        first = "1";
        modifier = parameters;
    }
    if (modifier.size() != 1 || modifier[0] < '0' || modifier[0] > '9')
        return pc_key::none;
    const std::size_t column = static_cast<std::size_t>(modifier[0] - '0');
    if (column >= std::size(modifier_columns) || modifier_columns[column] == nullptr)
        return pc_key::none;

    std::uint16_t plain = pc_key::none;
    if (final_byte == '~') {
        plain = known_sequence('[', first, '~');
    } else if (first == "1") {
        plain = known_sequence('[', {}, final_byte);
        if (plain == pc_key::none)
            plain = known_sequence('O', {}, final_byte);
    }
    for (const modified_key& k : modified_keys)
        if (k.plain == plain)
            return k.*modifier_columns[column];
    return pc_key::none;
}

// A control sequence up to its final byte, whose introducer takes `intro`
// bytes.
parsed_key whole_sequence(std::string_view sequence, std::size_t intro, char introducer)
{
    const std::string_view parameters = sequence.substr(intro, sequence.size() - intro - 1);
    const char final_byte = sequence.back();
    std::uint16_t code = known_sequence(introducer, parameters, final_byte);
    if (code == pc_key::none && !parameters.empty())
        code = modified_sequence(introducer, parameters, final_byte);
    return code == pc_key::none ? dropped(sequence.size()) : key(sequence.size(), code);
}

// CSI (with rxvt's '$' as a final byte) and SS3 (digits and ';' only).
bool ends_sequence(unsigned char c, char introducer)
{
    return (c >= 0x40 && c <= 0x7E) || (introducer == '[' && c == '$');
}

bool continues_sequence(unsigned char c, char introducer)
{
    return introducer == '[' ? c >= 0x20 && c <= 0x3F : (c >= '0' && c <= '9') || c == ';';
}

// Parameters and a final byte after an introducer of `intro` bytes. One too
// long to be a key is dropped as it comes, up to its end.
parsed_key sequence_body(std::string_view bytes, std::size_t intro, bool complete, char introducer)
{
    for (std::size_t i = intro; i < bytes.size(); ++i) {
        const unsigned char c = byte(bytes[i]);
        if (ends_sequence(c, introducer))
            return whole_sequence(bytes.substr(0, i + 1), intro, introducer);
        if (!continues_sequence(c, introducer))
            return dropped(i); // the byte that broke it off is read again on its own
        // ESC, the introducer, the parameters so far and a final byte.
        if (i - intro + 4 > longest_sequence)
            return dropped(i + 1, open_sequence::control_sequence);
    }
    return unfinished(bytes, complete);
}

// Besides the standard form: mouse reports in the X10 form (CSI M and three
// bytes of any value), the Linux console's F1 to F5 (CSI [ letter).
parsed_key control_sequence(std::string_view bytes, std::size_t intro, bool complete)
{
    if (bytes.size() > intro && bytes[intro] == 'M')
        return bytes.size() >= intro + 4 ? dropped(intro + 4) : unfinished(bytes, complete);
    if (bytes.size() > intro && bytes[intro] == '[')
        return bytes.size() >= intro + 2 ? whole_sequence(bytes.substr(0, intro + 2), intro, '[')
                                         : unfinished(bytes, complete);
    return sequence_body(bytes, intro, complete, '[');
}

// A string's bytes from `start` on, dropped as they come: up to its
// terminator, or to an escape, CAN or SUB that ends it. An ESC last may
// begin ST and waits for the next byte.
parsed_key string_body(std::string_view bytes, std::size_t start, bool complete, bool utf8,
                       open_sequence kind)
{
    if (bytes.size() == start)
        return unfinished(bytes, complete);
    for (std::size_t i = start; i < bytes.size(); ++i) {
        const unsigned char c = byte(bytes[i]);
        if ((c == bel && kind == open_sequence::command_string) || c == can || c == sub ||
            (!utf8 && c == eight_bit_string_terminator))
            return dropped(i + 1);
        if (c != esc)
            continue;
        if (i + 1 == bytes.size()) {
            if (complete)
                return dropped(i + 1);
            return i > 0 ? dropped(i, kind) : incomplete();
        }
        if (bytes[i + 1] == '\\')
            return dropped(i + 2);
        // Any other escape ends the string and begins anew.
        return i > 0 ? dropped(i) : parse_key(bytes, complete, utf8);
    }
    return complete ? dropped(bytes.size()) : dropped(bytes.size(), kind);
}

// What follows an introducer `letter` that takes `intro` bytes (ESC and the
// letter, or its 8-bit form); nothing when `letter` introduces nothing.
std::optional<parsed_key> introduced(std::string_view bytes, std::size_t intro, bool complete, bool utf8,
                                     unsigned char letter)
{
    if (letter == '[')
        return control_sequence(bytes, intro, complete);
    if (letter == 'O')
        return sequence_body(bytes, intro, complete, 'O');
    const open_sequence kind = string_kind(letter);
    if (kind != open_sequence::none)
        return string_body(bytes, intro, complete, utf8, kind);
    return std::nullopt;
}

// The rest of a sequence left open by the bytes before.
parsed_key open_rest(std::string_view bytes, bool complete, bool utf8, open_sequence within)
{
    if (within != open_sequence::control_sequence)
        return string_body(bytes, 0, complete, utf8, within);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const unsigned char c = byte(bytes[i]);
        if (ends_sequence(c, '['))
            return dropped(i + 1);
        if (!continues_sequence(c, '['))
            return i > 0 ? dropped(i) : parse_key(bytes, complete, utf8);
    }
    return complete ? dropped(bytes.size()) : dropped(bytes.size(), within);
}

// The length of the UTF-8 character that starts with `lead`; 0 for a byte
// that cannot start one.
std::size_t utf8_length(unsigned char lead)
{
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    return 0;
}

// One typed character, not ESC.
parsed_key character(std::string_view bytes, bool complete, bool utf8)
{
    const unsigned char lead = byte(bytes[0]);
    if (lead < 0x80)
        return key(1, pc_key_for_char(lead));
    if (!utf8)
        return key(1, pc_key::none);
    const std::size_t length = utf8_length(lead);
    if (length == 0)
        return dropped(1);
    for (std::size_t i = 1; i < length; ++i) {
        if (i >= bytes.size())
            return unfinished(bytes, complete);
        if ((byte(bytes[i]) & 0xC0) != 0x80)
            return dropped(i);
    }
    return key(length, pc_key::none);
}

parsed_key escape(std::string_view bytes, bool complete, bool utf8)
{
    if (bytes.size() == 1)
        return complete ? key(1, pc_key::esc) : incomplete();
    const unsigned char second = byte(bytes[1]);
    // ESC [ alone, once nothing follows, is Alt+[; the same for the others.
    if (bytes.size() > 2 || !complete) {
        if (const std::optional<parsed_key> k = introduced(bytes, 2, complete, utf8, second))
            return *k;
    }
    if (second == esc) {
        // Alt with a key that sends a sequence itself (rxvt's Alt+Up is
        // ESC ESC [ A): dropped whole. Otherwise the first ESC is Esc.
        if (bytes.size() == 2 && !complete)
            return incomplete();
        if (bytes.size() > 2 && (bytes[2] == '[' || bytes[2] == 'O')) {
            const parsed_key inner = escape(bytes.substr(1), complete, utf8);
            return inner.what == parsed_key::kind::incomplete ? inner : dropped(1 + inner.length, inner.open);
        }
        return key(1, pc_key::esc);
    }
    // Alt with one character.
    const parsed_key typed = character(bytes.substr(1), complete, utf8);
    if (typed.what != parsed_key::kind::key)
        return typed.what == parsed_key::kind::incomplete ? typed : dropped(1 + typed.length);
    const std::uint16_t alt = second < 0x80 ? pc_key_for_alt_char(second) : pc_key::none;
    return alt == pc_key::none ? dropped(1 + typed.length) : key(1 + typed.length, alt);
}

} // namespace

std::uint16_t pc_key_for_char(unsigned char c)
{
    for (const control_key& k : special_controls)
        if (k.c == c)
            return k.code;
    if (c >= 0x20 && c <= 0x7E)
        return make(printable_scan[c - 0x20], c);
    if (c >= 0x01 && c <= 0x1A) // Ctrl with a letter: the letter's scan code
        return make(printable_scan['a' + c - 1 - 0x20], c);
    return pc_key::none;
}

std::uint16_t pc_key_for_alt_char(unsigned char c)
{
    for (const alt_key& k : special_alts)
        if (k.c == c)
            return k.code;
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))
        return make(printable_scan[c - 0x20], 0);
    return pc_key::none;
}

parsed_key parse_key(std::string_view bytes, bool complete, bool utf8, open_sequence within)
{
    if (bytes.empty())
        return incomplete();
    if (within != open_sequence::none)
        return open_rest(bytes, complete, utf8, within);
    const unsigned char lead = byte(bytes[0]);
    if (lead == esc)
        return escape(bytes, complete, utf8);
    if (!utf8) {
        for (const eight_bit_introducer& c1 : eight_bit_introducers)
            if (c1.byte == lead)
                return *introduced(bytes, 1, complete, utf8, c1.letter);
    }
    return character(bytes, complete, utf8);
}

void key_decoder::add(std::string_view bytes)
{
    bytes_.erase(0, start_);
    start_ = 0;
    bytes_.append(bytes);
}

std::optional<parsed_key> key_decoder::next(bool complete, bool utf8)
{
    const std::string_view rest = std::string_view(bytes_).substr(start_);
    if (rest.empty()) {
        if (complete)
            open_ = open_sequence::none; // its end never came
        return std::nullopt;
    }
    const parsed_key k = parse_key(rest, complete, utf8, open_);
    if (k.what == parsed_key::kind::incomplete)
        return std::nullopt;
    start_ += k.length;
    open_ = k.open;
    if (start_ == bytes_.size()) {
        bytes_.clear();
        start_ = 0;
    }
    return k;
}

} // namespace keys
