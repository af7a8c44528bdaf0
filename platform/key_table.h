// Translation of what a terminal delivers into 16-bit PC keyboard codes,
// scan code in the high byte and character code in the low byte, as a US
// keyboard gives them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// An ASCII or control character (0x00..0x7F) as typed; pc_key::none for
// anything else.
std::uint16_t pc_key_for_char(unsigned char c);

// Alt held with a character, which terminals send as ESC and the character;
// pc_key::none when the PC keyboard has no Alt code for it.
std::uint16_t pc_key_for_alt_char(unsigned char c);

// The first key in the bytes a terminal sent.
struct parsed_key {
    enum class kind {
        incomplete, // the bytes may be the start of a longer sequence: wait for more
        key,        // a key: `code`, which is pc_key::none for a character the PC keyboard lacks
        dropped,    // bytes that make no key here (mouse and focus reports, unknown sequences)
    };
    kind what = kind::incomplete;
    std::size_t length = 0; // the bytes it takes
    std::uint16_t code = 0;
};

// Reads the first key of `bytes`. An escape sequence is taken whole, up to
// its final byte; ESC with one character is Alt with that character; ESC
// alone is Esc. When `complete` is true no more bytes will come for this key
// (the escape delay has passed), so what was begun ends as it stands rather
// than waiting. `utf8`: characters arrive in UTF-8, otherwise one byte each.
parsed_key parse_key(std::string_view bytes, bool complete, bool utf8);
