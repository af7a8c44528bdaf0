// Translation of what a terminal delivers into 16-bit PC keyboard codes,
// scan code in the high byte and character code in the low byte, as a US
// keyboard gives them.
#pragma once

#include <cstdint>

// An ASCII or control character (0x00..0x7F) as typed; pc_key::none for
// anything else.
std::uint16_t pc_key_for_char(unsigned char c);

// Alt held with a character, which terminals send as ESC and the character;
// pc_key::none when the PC keyboard has no Alt code for it.
std::uint16_t pc_key_for_alt_char(unsigned char c);

// A curses function-key code (KEY_F(1), KEY_UP, ...); pc_key::none when the
// key has no PC code.
std::uint16_t pc_key_for_curses_key(int key);
