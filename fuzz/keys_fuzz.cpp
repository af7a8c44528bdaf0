// The terminal key decoder (keys::parse_key, keys::key_decoder) on any
// bytes, arriving in any pieces.
//
// An input is one byte of options and then the bytes a terminal sends. Bit
// 0 of the options: the bytes are UTF-8 (else one byte a character); the
// other bits choose where the bytes are split into reads.
//
// Properties: every result takes more than no bytes and no more than it was
// given, and nothing past them is read; the bytes make the same keys
// whether they come whole, a byte at a time or in any pieces; a pause
// between two pieces (the escape delay passing) makes the keys of each on
// its own; the decoder never holds back more than key_decoder::max_held;
// a string the terminal sends yields no key, whatever it holds; and each
// key is what its bytes say: only a lone ESC is Esc, one ASCII byte is its
// character, ESC and a character is Alt with it.
#include "fuzz_check.h"
#include "keys/key_parse.h"
#include "keys/pc_key.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using keys::key_decoder;
using keys::open_sequence;
using keys::parsed_key;

struct key_seen {
    std::uint16_t code;
    std::size_t length;
    bool operator==(const key_seen&) const = default;
};

bool is_eight_bit_introducer(unsigned char c)
{
    return c == 0x8F || c == 0x90 || c == 0x98 || c == 0x9B || c == 0x9D || c == 0x9E || c == 0x9F;
}

// What a key's own bytes say it must be.
void check_key(std::string_view bytes, std::uint16_t code, bool utf8)
{
    const auto lead = static_cast<unsigned char>(bytes[0]);
    fuzz_check(code != pc_key::esc || bytes == "\x1b", "only a lone ESC is Esc");
    if (lead == 0x1B && bytes.size() == 1) {
        fuzz_check(code == pc_key::esc, "a lone ESC is Esc");
    } else if (lead == 0x1B && bytes.size() == 2) {
        const auto second = static_cast<unsigned char>(bytes[1]);
        fuzz_check(code == keys::pc_key_for_alt_char(second) && code != pc_key::none,
                   "ESC and a character is Alt with it");
    } else if (lead == 0x1B || (!utf8 && is_eight_bit_introducer(lead))) {
        fuzz_check(code != pc_key::none, "a sequence is a key only when it has a code");
        fuzz_check(bytes.size() <= keys::longest_sequence, "a key's sequence is no longer than the longest");
    } else if (lead < 0x80) {
        fuzz_check(bytes.size() == 1 && code == keys::pc_key_for_char(lead),
                   "an ASCII byte is its character");
    } else if (!utf8) {
        fuzz_check(bytes.size() == 1 && code == pc_key::none, "outside UTF-8 a byte is a character");
    } else {
        const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
        fuzz_check(lead >= 0xC2 && lead <= 0xF4 && bytes.size() == length && code == pc_key::none,
                   "a UTF-8 character is one key without a code");
        for (std::size_t i = 1; i < bytes.size(); ++i)
            fuzz_check((static_cast<unsigned char>(bytes[i]) & 0xC0) == 0x80, "a UTF-8 character continues");
    }
}

// The keys of `bytes` (whose end is the end of its buffer) read by
// parse_key itself, as the decoder reads bytes that came whole: while more
// could come, then, from the first incomplete, with none to come.
std::vector<key_seen> parse_whole(std::string_view bytes, bool utf8)
{
    std::vector<key_seen> seen;
    open_sequence open = open_sequence::none;
    bool complete = false;
    std::size_t results = 0;
    for (std::size_t at = 0; at < bytes.size();) {
        const std::string_view rest = bytes.substr(at);
        const parsed_key k = keys::parse_key(rest, complete, utf8, open);
        if (k.what == parsed_key::kind::incomplete) {
            fuzz_check(!complete, "nothing is incomplete once no more bytes will come");
            fuzz_check(k.length == 0, "an incomplete key takes no bytes");
            fuzz_check(rest.size() <= key_decoder::max_held,
                       "what waits for more is no longer than max_held");
            complete = true;
            continue;
        }
        fuzz_check(++results <= bytes.size(), "the parser ends");
        fuzz_check(k.length > 0 && k.length <= rest.size(), "a result takes 1 to all of the bytes given");
        fuzz_check(k.what == parsed_key::kind::dropped || k.open == open_sequence::none,
                   "only dropped bytes leave a sequence open");
        fuzz_check(!complete || k.open == open_sequence::none,
                   "nothing stays open once no more bytes will come");
        if (k.what == parsed_key::kind::key) {
            check_key(rest.substr(0, k.length), k.code, utf8);
            seen.push_back({k.code, k.length});
        }
        open = k.open;
        at += k.length;
    }
    return seen;
}

class reader {
public:
    explicit reader(bool utf8) : utf8_(utf8) {}

    // One read's bytes, and the keys made of them while more may come.
    void read(std::string_view bytes)
    {
        decoder_.add(bytes);
        take(false);
        fuzz_check(decoder_.held() <= key_decoder::max_held, "the decoder holds back no more than max_held");
    }
    // The escape delay passes.
    void pause()
    {
        take(true);
        fuzz_check(!decoder_.waiting(), "after the escape delay nothing waits");
    }
    const std::vector<key_seen>& keys() const { return seen_; }

private:
    void take(bool complete)
    {
        while (const std::optional<parsed_key> k = decoder_.next(complete, utf8_)) {
            fuzz_check(k->length > 0, "each result takes bytes");
            if (k->what == parsed_key::kind::key)
                seen_.push_back({k->code, k->length});
        }
    }

    bool utf8_;
    key_decoder decoder_;
    std::vector<key_seen> seen_;
};

// Where the bytes are split: a small generator seeded by the options.
class splits {
public:
    splits(unsigned seed, std::size_t size) : state_(seed * 2654435761u + static_cast<unsigned>(size) + 1) {}
    std::size_t next(std::size_t most)
    {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return 1 + state_ % most;
    }

private:
    std::uint32_t state_;
};

std::vector<key_seen> decode_in_pieces(std::string_view bytes, bool utf8, splits& where, std::size_t longest)
{
    reader r(utf8);
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t piece = std::min(where.next(longest), bytes.size() - at);
        r.read(bytes.substr(at, piece));
        at += piece;
    }
    r.pause();
    return r.keys();
}

// A copy of `bytes` in a buffer of its exact size, so that a read past its
// end is caught.
class exact_copy {
public:
    explicit exact_copy(std::string_view bytes)
        : bytes_(std::make_unique<char[]>(bytes.size())), size_(bytes.size())
    {
        std::copy(bytes.begin(), bytes.end(), bytes_.get());
    }
    std::string_view view() const { return {bytes_.get(), size_}; }

private:
    std::unique_ptr<char[]> bytes_;
    std::size_t size_;
};

// Bytes that cannot end a string: they go inside one.
std::string string_contents(std::string_view bytes, bool utf8)
{
    std::string inside;
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b != 0x1B && b != 0x07 && b != 0x18 && b != 0x1A && (utf8 || b != 0x9C))
            inside += c;
    }
    return inside;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const bool utf8 = (data[0] & 1) != 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

    const std::vector<key_seen> whole = parse_whole(bytes, utf8);

    reader at_once(utf8);
    at_once.read(bytes);
    at_once.pause();
    fuzz_check(at_once.keys() == whole, "the decoder makes the keys parse_key does");

    reader byte_by_byte(utf8);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        byte_by_byte.read(bytes.substr(i, 1));
    byte_by_byte.pause();
    fuzz_check(byte_by_byte.keys() == whole, "a byte at a time makes the same keys");

    splits where(data[0] >> 1, bytes.size());
    fuzz_check(decode_in_pieces(bytes, utf8, where, 8) == whole, "short pieces make the same keys");
    fuzz_check(decode_in_pieces(bytes, utf8, where, 300) == whole, "long pieces make the same keys");

    // A pause between two pieces: each makes its own keys, as if alone.
    if (!bytes.empty()) {
        const std::size_t cut = where.next(bytes.size()) - 1;
        const exact_copy first(bytes.substr(0, cut));
        std::vector<key_seen> apart = parse_whole(first.view(), utf8);
        const std::vector<key_seen> second = parse_whole(bytes.substr(cut), utf8);
        apart.insert(apart.end(), second.begin(), second.end());
        reader paused(utf8);
        paused.read(bytes.substr(0, cut));
        paused.pause();
        paused.read(bytes.substr(cut));
        paused.pause();
        fuzz_check(paused.keys() == apart, "a pause ends what was begun");
    }

    // Whatever a string holds, it yields no key, and the key after it is
    // read as typed.
    const std::string inside = string_contents(bytes, utf8);
    const std::string after = "1";
    const std::vector<key_seen> only_after = {{keys::pc_key_for_char('1'), 1}};
    for (const std::string& string :
         {"\x1bP" + inside + "\x1b\\", "\x1b]" + inside + "\a", "\x1b_" + inside + "\x18"}) {
        const exact_copy typed(string + after);
        fuzz_check(parse_whole(typed.view(), utf8) == only_after, "a string yields no key");
    }
    if (!utf8) {
        const exact_copy typed("\x9d" + inside + "\x9c" + after);
        fuzz_check(parse_whole(typed.view(), utf8) == only_after, "an 8-bit string yields no key");
    }
    return 0;
}
