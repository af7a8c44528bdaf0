// How many terminal columns a character takes, decided by this program's own
// table rather than the C library's locale, so that it is the same under
// LANG=C and on every system.
#pragma once

#include "io/utf8.h"

namespace io {

// `hidden`: a character that takes no column of its own or changes how the
// text around it shows (a control, a bidi control, a zero-width space or
// joiner, a combining mark, a variation selector, private use, a byte that
// is not UTF-8). A screen shows "?" in its place, in one column.
enum class char_width { hidden, narrow, wide };

char_width width_of(char32_t code);

inline char_width width_of(const utf8_char& c) { return c.valid ? width_of(c.code) : char_width::hidden; }

// The columns a character takes once hidden ones show as "?".
constexpr int columns_of(char_width width) { return width == char_width::wide ? 2 : 1; }

} // namespace io
