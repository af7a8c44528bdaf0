#include "printing/target.h"

#include <string_view>

#include <sys/stat.h>

namespace printing {

print_target choose_print_target(const char* value)
{
    if (value == nullptr || *value == '\0')
        return {target_kind::automatic, {}};
    const std::string_view name = value;
    if (name == "cups")
        return {target_kind::cups, {}};
    if (name.substr(0, 5) == "cups:")
        return {target_kind::cups, std::string(name.substr(5))};
    // A trailing slash says "directory" even when there is none, so that a
    // missing one is reported as missing rather than opened as a file.
    struct stat status {};
    if (name.back() == '/' || (::stat(value, &status) == 0 && S_ISDIR(status.st_mode)))
        return {target_kind::directory, std::string(name)};
    return {target_kind::raw, std::string(name)};
}

print_target choose_output_target(const std::string& path)
{
    std::string extension = path.size() >= 4 ? path.substr(path.size() - 4) : std::string();
    for (char& c : extension)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    const bool pdf = path != "-" && extension == ".pdf";
    return {pdf ? target_kind::output_pdf : target_kind::output, path};
}

print_target keys_output_beside(const print_target& output)
{
    const std::string& path = output.where;
    const std::size_t name_start = path.find_last_of('/') + 1; // npos + 1 is 0
    std::size_t dot = path.find_last_of('.');
    // A dot that starts the name (".hidden") or stands in a folder's name is
    // no extension.
    if (dot == std::string::npos || dot <= name_start)
        dot = path.size();
    return {output.kind, path.substr(0, dot) + "-keys" + path.substr(dot)};
}

std::string shown_name(const print_target& target)
{
    const bool output = target.kind == target_kind::output || target.kind == target_kind::output_pdf;
    return output && target.where == "-" ? "standard output" : target.where;
}

} // namespace printing
