#include "options/form_text.h"

#include "io/utf8.h"

#include <algorithm>

std::vector<std::string> screen_characters(std::string_view text)
{
    std::vector<std::string> characters;
    while (!text.empty()) {
        const io::utf8_char c = io::first_utf8_char(text);
        const bool control = c.code < 0x20 || (c.code >= 0x7F && c.code < 0xA0);
        characters.push_back(c.valid && !control ? std::string(text.substr(0, c.length)) : "?");
        text.remove_prefix(c.length);
    }
    return characters;
}

std::string message_line(std::string_view text)
{
    constexpr std::size_t line_width = 80;
    constexpr std::size_t shown = 76;
    std::vector<std::string> characters = screen_characters(text);
    characters.resize(std::min(characters.size(), line_width));
    const std::size_t start = (line_width - characters.size()) / 2;
    std::string line(start, ' ');
    std::size_t cells = start;
    for (const std::string& c : characters) {
        if (cells == shown)
            break;
        line += c;
        ++cells;
    }
    line.append(shown - cells, ' ');
    return line;
}
