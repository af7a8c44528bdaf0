// The keyboard codes of a PC BIOS: a 16-bit value with the scan code in the
// high byte and the character in the low byte. The terminal translates what
// it reads into these, the form and the print job compare them; nothing else
// of the program's is needed to use them.
#pragma once

#include <cstdint>

namespace pc_key {

constexpr std::uint16_t make(unsigned scan, unsigned ascii)
{
    return static_cast<std::uint16_t>(scan << 8 | ascii);
}

constexpr std::uint16_t esc = make(0x01, 0x1B);
constexpr std::uint16_t backspace = make(0x0E, 0x08);
constexpr std::uint16_t tab = make(0x0F, 0x09);
constexpr std::uint16_t shift_tab = make(0x0F, 0x00);
constexpr std::uint16_t enter = make(0x1C, 0x0D);
constexpr std::uint16_t ctrl_enter = make(0x1C, 0x0A);
constexpr std::uint16_t alt_d = make(0x20, 0x00);
constexpr std::uint16_t f1 = make(0x3B, 0x00);
constexpr std::uint16_t f2 = make(0x3C, 0x00);
constexpr std::uint16_t f3 = make(0x3D, 0x00);
constexpr std::uint16_t f4 = make(0x3E, 0x00);
constexpr std::uint16_t f5 = make(0x3F, 0x00);
constexpr std::uint16_t f6 = make(0x40, 0x00);
constexpr std::uint16_t f7 = make(0x41, 0x00);
constexpr std::uint16_t f8 = make(0x42, 0x00);
constexpr std::uint16_t f9 = make(0x43, 0x00);
constexpr std::uint16_t f10 = make(0x44, 0x00);
constexpr std::uint16_t f11 = make(0x85, 0x00);
constexpr std::uint16_t f12 = make(0x86, 0x00);
constexpr std::uint16_t home = make(0x47, 0x00);
constexpr std::uint16_t up = make(0x48, 0x00);
constexpr std::uint16_t page_up = make(0x49, 0x00);
constexpr std::uint16_t left = make(0x4B, 0x00);
constexpr std::uint16_t right = make(0x4D, 0x00);
constexpr std::uint16_t end = make(0x4F, 0x00);
constexpr std::uint16_t down = make(0x50, 0x00);
constexpr std::uint16_t page_down = make(0x51, 0x00);
constexpr std::uint16_t insert = make(0x52, 0x00);
constexpr std::uint16_t del = make(0x53, 0x00);
// A key the PC keyboard has no code for; no table claims it.
constexpr std::uint16_t none = 0xFFFF;

} // namespace pc_key
