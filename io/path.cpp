/*
 * Joins and splits paths purely as text, without asking the file system.
 */
#include "io/path.h"

namespace io {

std::string join_path(std::string_view directory, std::string_view name)
{
    std::string path(directory);
    if (!path.empty() && path.back() != '/')
        path += '/';
    path += name;
    return path;
}

path_parts split_path(std::string_view path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos)
        return {{}, std::string(path)};
    // The slash stays with the directory: "/a" gives "/" and "a", "a/" an empty name.
    return {std::string(path.substr(0, slash + 1)), std::string(path.substr(slash + 1))};
}

} // namespace io
