// Reading UTF-8 text one character at a time.
#pragma once

#include <string_view>

namespace io {

// A character of UTF-8 text and the bytes it took. A byte that starts no
// well-formed sequence (a stray continuation byte, an overlong form, a
// surrogate, a truncated sequence) is one character of its own, reported
// as invalid.
struct utf8_char {
    char32_t code = 0;
    std::size_t length = 0;
    bool valid = false;
};

// The first character of `text`, which must not be empty.
constexpr utf8_char first_utf8_char(std::string_view text)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80)
        return {lead, 1, true};
    std::size_t length = 0;
    char32_t code = 0;
    char32_t lowest = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        code = lead & 0x1F;
        lowest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        code = lead & 0x0F;
        lowest = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        code = lead & 0x07;
        lowest = 0x10000;
    } else {
        return {lead, 1, false};
    }
    if (text.size() < length)
        return {lead, 1, false};
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80)
            return {lead, 1, false};
        code = code << 6 | (byte(i) & 0x3F);
    }
    if (code < lowest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return {lead, 1, false};
    return {code, length, true};
}

} // namespace io
