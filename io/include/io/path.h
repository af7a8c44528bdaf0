// File paths as strings.
#pragma once

#include <string>
#include <string_view>

namespace io {

// `name` inside `directory`, without a doubled slash; `name` alone when
// `directory` is empty (the current directory).
std::string join_path(std::string_view directory, std::string_view name);

// A path cut after its last slash: the directory keeps that slash ("" when
// there is none), the name is what follows it ("" for "dir/").
struct path_parts {
    std::string directory;
    std::string name;
};
path_parts split_path(std::string_view path);

} // namespace io
