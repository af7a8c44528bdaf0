#include "key_table.h"
#include "keys/pc_key.h"

#include <gtest/gtest.h>

namespace {

TEST(key_table, characters_carry_their_us_keyboard_scan_codes)
{
    const struct {
        unsigned char c;
        std::uint16_t code;
    } cases[] = {
        {'a', 0x1E61},
        {'A', 0x1E41},
        {'z', 0x2C7A},
        {'q', 0x1071},
        {'m', 0x326D},
        {'+', 0x0D2B},
        {'=', 0x0D3D},
        {'-', 0x0C2D},
        {'*', 0x092A},
        {'/', 0x352F},
        {'7', 0x0837},
        {'1', 0x0231},
        {'0', 0x0B30},
        {'9', 0x0A39},
        {' ', 0x3920},
        {'y', 0x1579},
        {'Y', 0x1559},
        {'n', 0x316E},
        {'N', 0x314E},
        {'~', 0x297E},
        {'?', 0x353F},
        {'"', 0x2822},
        {'|', 0x2B7C},
        {'}', 0x1B7D},
        // Control characters.
        {0x08, 0x0E08},
        {0x7F, 0x0E08},
        {0x09, 0x0F09},
        {0x0D, 0x1C0D},
        {0x0A, 0x1C0A},
        {0x1B, 0x011B},
        {0x01, 0x1E01},
        {0x03, 0x2E03},
        {0x1A, 0x2C1A},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pc_key_for_char(c.c), c.code) << "character " << int(c.c);
}

TEST(key_table, every_printable_character_keeps_its_code_in_the_low_byte)
{
    for (int c = 0x20; c < 0x7F; ++c) {
        const std::uint16_t code = pc_key_for_char(static_cast<unsigned char>(c));
        EXPECT_EQ(code & 0xFF, c);
        EXPECT_NE(code >> 8, 0) << c;
    }
    EXPECT_EQ(pc_key_for_char(0x80), pc_key::none);
    EXPECT_EQ(pc_key_for_char(0xFF), pc_key::none);
}

TEST(key_table, alt_keys)
{
    const struct {
        unsigned char c;
        std::uint16_t code;
    } cases[] = {
        {'d', 0x2000}, {'D', 0x2000}, {'x', 0x2D00}, {'a', 0x1E00},
        {'1', 0x7800}, {'0', 0x8100}, {'=', 0x8300}, {'[', pc_key::none},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pc_key_for_alt_char(c.c), c.code) << c.c;
}

} // namespace
