// MD5 digests, which PDF readers expect file identifiers to be made of, and
// which name a font subset by its content. Only the renderer uses this.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace render {

// A digest of bytes that come a piece at a time.
class md5 {
public:
    void update(std::string_view bytes);
    // The digest of everything given so far; the object is used up.
    std::array<std::uint8_t, 16> finish();

private:
    void block(const unsigned char* data);

    std::uint32_t state_[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
    std::uint64_t length_ = 0; // in bytes
    unsigned char pending_[64] = {};
};

} // namespace render
