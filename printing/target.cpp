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

} // namespace printing
