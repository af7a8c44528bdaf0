#include "options/form_text.h"

#include "io/char_width.h"
#include "io/utf8.h"

#include <algorithm>

namespace options {

std::vector<screen_character> screen_characters(std::string_view text)
{
    std::vector<screen_character> characters;
    while (!text.empty()) {
        const io::utf8_char c = io::first_utf8_char(text);
        const io::char_width width = io::width_of(c);
        if (width == io::char_width::hidden)
            characters.push_back({"?", 1});
        else
            characters.push_back(
                {std::string(text.substr(0, c.length)), static_cast<std::size_t>(io::columns_of(width))});
        text.remove_prefix(c.length);
    }
    return characters;
}

std::string screen_text(std::string_view text)
{
    std::string shown;
    for (const screen_character& c : screen_characters(text))
        shown += c.text;
    return shown;
}

std::size_t screen_columns(std::string_view text)
{
    std::size_t columns = 0;
    for (const screen_character& c : screen_characters(text))
        columns += c.columns;
    return columns;
}

std::string message_line(std::string_view text)
{
    constexpr std::size_t line_width = 80;
    constexpr std::size_t shown = 76;
    const std::vector<screen_character> characters = screen_characters(text);
    std::size_t columns = 0;
    for (const screen_character& c : characters)
        columns += c.columns;
    std::size_t column = (line_width - std::min(columns, line_width)) / 2;
    std::string line(column, ' ');
    for (const screen_character& c : characters) {
        if (column + c.columns > shown)
            break;
        line += c.text;
        column += c.columns;
    }
    line.append(shown - column, ' ');
    return line;
}

std::string form_row_text(std::string_view text, std::size_t width)
{
    std::string row;
    std::size_t column = 0;
    for (const screen_character& c : screen_characters(text)) {
        if (column + c.columns > width)
            break;
        row += c.text;
        column += c.columns;
    }
    row.append(width - column, ' ');
    return row;
}

} // namespace options
