/*
 * Lays text out in fixed-width rows by screen columns rather than bytes; message_line computes the
 * centring and leaves cutting and padding to form_row_text.
 */
#include "options/form_text.h"

#include "io/screen_text.h"

#include <algorithm>

namespace options {

std::string message_line(std::string_view text)
{
    constexpr std::size_t line_width = 80;
    constexpr std::size_t shown = 76;
    // The min keeps the unsigned subtraction from wrapping: 100 columns give column 0.
    const std::size_t column = (line_width - std::min(io::screen_columns(text), line_width)) / 2;
    return std::string(column, ' ') + form_row_text(text, shown - column);
}

std::string form_row_text(std::string_view text, std::size_t width)
{
    std::string row;
    std::size_t column = 0;
    for (const io::screen_character& c : io::screen_characters(text)) {
        if (column + c.columns > width)
            break;
        row += c.text;
        column += c.columns;
    }
    // The break above keeps column within width.
    row.append(width - column, ' ');
    return row;
}

} // namespace options
