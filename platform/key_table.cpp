#include "key_table.h"

#include "keys/pc_key.h"

#include <array>

#include <curses.h>

namespace {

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

struct curses_key {
    int key;
    std::uint16_t code;
};
const curses_key curses_keys[] = {
    {KEY_UP, pc_key::up},
    {KEY_DOWN, pc_key::down},
    {KEY_LEFT, pc_key::left},
    {KEY_RIGHT, pc_key::right},
    {KEY_HOME, pc_key::home},
    {KEY_END, pc_key::end},
    {KEY_PPAGE, pc_key::page_up},
    {KEY_NPAGE, pc_key::page_down},
    {KEY_IC, pc_key::insert},
    {KEY_DC, pc_key::del},
    {KEY_BTAB, pc_key::shift_tab},
    {KEY_ENTER, pc_key::enter},
    {KEY_BACKSPACE, pc_key::backspace},
    {KEY_A1, pc_key::home},
    {KEY_A3, pc_key::page_up},
    {KEY_B2, make(0x4C, 0x00)},
    {KEY_C1, pc_key::end},
    {KEY_C3, pc_key::page_down},
    {KEY_F(11), pc_key::f11},
    {KEY_F(12), pc_key::f12},
    // Terminals report Shift+F1..F12 as F13..F24 and Ctrl+F1..F12 as F25..F36.
    {KEY_F(23), make(0x87, 0x00)},
    {KEY_F(24), make(0x88, 0x00)},
    {KEY_F(35), make(0x89, 0x00)},
    {KEY_F(36), make(0x8A, 0x00)},
};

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

std::uint16_t pc_key_for_curses_key(int key)
{
    // F1..F10, then the Shift, Ctrl and Alt rows, run in two blocks of ten.
    if (key >= KEY_F(1) && key <= KEY_F(10))
        return make(0x3B + (key - KEY_F(1)), 0);
    if (key >= KEY_F(13) && key <= KEY_F(22))
        return make(0x54 + (key - KEY_F(13)), 0);
    if (key >= KEY_F(25) && key <= KEY_F(34))
        return make(0x5E + (key - KEY_F(25)), 0);
    for (const curses_key& k : curses_keys)
        if (k.key == key)
            return k.code;
    return pc_key::none;
}
