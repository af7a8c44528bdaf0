/*
 * Splits UTF-8 text into characters with their column counts; the shown text and its width both
 * come from that one split, so they agree.
 */
#include "io/screen_text.h"

#include "io/char_width.h"
#include "io/utf8.h"

namespace io {

std::vector<screen_character> screen_characters(std::string_view text)
{
    std::vector<screen_character> characters;
    while (!text.empty()) {
        const utf8_char c = first_utf8_char(text);
        const char_width width = width_of(c);
        // The "?" stands in for the hidden character's own bytes and counts one column.
        if (width == char_width::hidden)
            characters.push_back({"?", 1});
        else
            characters.push_back(
                {std::string(text.substr(0, c.length)), static_cast<std::size_t>(columns_of(width))});
        // The length is at least 1, even for an invalid byte, so the loop ends.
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

} // namespace io
