#include "options/form_text.h"

#include <cstring>

std::string message_line(const char* text)
{
    constexpr std::size_t line_width = 80;
    constexpr std::size_t shown = 76;
    std::string line(line_width, ' ');
    const std::size_t length = std::min(std::strlen(text), line_width);
    line.replace((line_width - length) / 2, length, text, length);
    line.resize(shown);
    return line;
}
