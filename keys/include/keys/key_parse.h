// Translation of what a terminal delivers into 16-bit PC keyboard codes,
// scan code in the high byte and character code in the low byte, as a US
// keyboard gives them. Bytes in, keys out: no terminal and no clock here;
// the caller says when the bytes of a key have stopped coming.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace keys {

// An ASCII or control character (0x00..0x7F) as typed; pc_key::none for
// anything else.
std::uint16_t pc_key_for_char(unsigned char c);

// Alt held with a character, which terminals send as ESC and the character;
// pc_key::none when the PC keyboard has no Alt code for it.
std::uint16_t pc_key_for_alt_char(unsigned char c);

// The longest control sequence (ESC [ or ESC O, its parameters and final
// byte) that can be a key; a longer one is dropped, however long it goes on.
constexpr std::size_t longest_sequence = 64;

// A sequence being dropped that goes on past the bytes seen so far: the
// bytes that follow belong to it, up to its end.
enum class open_sequence : std::uint8_t {
    none,
    control_string,   // DCS, SOS, PM or APC: ends with ST
    command_string,   // OSC: ends with ST or BEL
    control_sequence, // a CSI or SS3 longer than any key: ends with its final byte
};

// The first key in the bytes a terminal sent.
struct parsed_key {
    enum class kind {
        incomplete, // the bytes may be the start of a longer sequence: wait for more
        key,        // a key: `code`, which is pc_key::none for a character the PC keyboard lacks
        dropped,    // bytes that make no key here (reports, strings, unknown sequences)
    };
    kind what = kind::incomplete;
    std::size_t length = 0; // the bytes it takes; more than 0 unless incomplete
    std::uint16_t code = 0;
    // After `dropped`: the sequence goes on in the bytes that follow.
    open_sequence open = open_sequence::none;
};

// Reads the first key of `bytes`. An escape sequence is taken whole, up to
// its final byte; ESC with one character is Alt with that character; ESC
// alone is Esc. Strings the terminal sends unasked (DCS, OSC, SOS, PM, APC)
// are dropped up to their terminator, as are their bytes as they come, so
// that nothing of them is ever a key; an escape, CAN or SUB in one ends it
// too, as terminals take them. When `complete` is true no more bytes will
// come for this key (the escape delay has passed), so what was begun ends
// as it stands rather than waiting. `utf8`: characters arrive in UTF-8,
// otherwise one byte each, and the 8-bit forms of CSI, SS3, the strings and
// ST are read as the 7-bit ones. `within`: the bytes continue a sequence
// that an earlier result left open. Empty bytes are incomplete.
parsed_key parse_key(std::string_view bytes, bool complete, bool utf8,
                     open_sequence within = open_sequence::none);

// The bytes a terminal sends, as they arrive, made into keys: holds back
// the start of a key whose rest may still come, and remembers a dropped
// sequence that goes on.
class key_decoder {
public:
    // The most bytes held back once next() has made all it can: the start
    // of the longest key, Alt with a control sequence.
    static constexpr std::size_t max_held = 1 + longest_sequence;

    void add(std::string_view bytes);
    // The next key, or bytes dropped, from what was added; nothing when what
    // is left may be the start of a longer key. With `complete` (no more
    // bytes will come for what was begun) nothing is held back nor left
    // open once it answers nothing.
    std::optional<parsed_key> next(bool complete, bool utf8);
    // Bytes held back, or a dropped sequence still open: what the end of
    // the escape delay settles.
    bool waiting() const { return start_ < bytes_.size() || open_ != open_sequence::none; }
    std::size_t held() const { return bytes_.size() - start_; }

private:
    std::string bytes_;
    std::size_t start_ = 0; // bytes_ before it are taken
    open_sequence open_ = open_sequence::none;
};

} // namespace keys
