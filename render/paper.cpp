#include "render/paper.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>

#include <paper.h>

namespace render {
namespace {

// libpaper keeps global state between paperinit and paperdone.
std::mutex libpaper_lock;

std::optional<paper> lookup(const char* name)
{
    const struct ::paper* info = paperinfo(name);
    if (!info)
        return std::nullopt;
    return render::paper{papername(info), paperpswidth(info), paperpsheight(info)};
}

} // namespace

paper default_paper()
{
    const std::lock_guard guard(libpaper_lock);
    paperinit();
    std::optional<paper> found;
    if (char* name = systempapername()) {
        found = lookup(name);
        std::free(name);
    }
    if (!found)
        found = lookup("letter");
    paperdone();
    return found ? *found : paper{"letter", 612, 792};
}

std::optional<paper> paper_named(std::string_view name)
{
    const std::lock_guard guard(libpaper_lock);
    paperinit();
    const std::string key(name);
    auto found = key.empty() ? std::nullopt : lookup(key.c_str());
    paperdone();
    return found;
}

form_placement place_form(const paper& sheet)
{
    const double usable_width = sheet.width_pt - 2 * printable_margin_pt;
    const double usable_height = sheet.height_pt - 2 * printable_margin_pt;
    const double scale =
        std::max(0.0, std::min({1.0, usable_width / form_width_pt, usable_height / form_height_pt}));
    return {scale, (sheet.width_pt - form_width_pt * scale) / 2,
            (sheet.height_pt - form_height_pt * scale) / 2};
}

} // namespace render
