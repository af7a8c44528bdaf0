/*
 * Chooses a paper through libpaper and works out where the printer form sits on it. The functions
 * that ask libpaper hold one mutex from paperinit to paperdone and copy what they need into their
 * own strings before letting go. The placement is plain arithmetic on the sheet's size in points
 * and needs neither the lock nor libpaper.
 */
#include "render/paper.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>

#include <paper.h>

namespace render {
namespace {

// libpaper keeps global state between paperinit and paperdone.
std::mutex libpaper_lock;

// Call it only with libpaper_lock held and between paperinit and paperdone; it takes neither step
// itself.
std::optional<paper> lookup(const char* name)
{
    const struct ::paper* info = paperinfo(name);
    if (!info)
        return std::nullopt;
    return render::paper{papername(info), paperpswidth(info), paperpsheight(info)};
}

// The first word of the paper configuration file (PAPERCONF, or
// /etc/papersize) outside comments, as libpaper reads it.
std::string configured_name(const char* file)
{
    std::ifstream in(file ? file : "");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string word;
        // Blank lines yield no word and are passed over; "# a4" and "#a4" are both comments, while
        // "a4 letter" gives "a4".
        if (words >> word && word[0] != '#')
            return word;
    }
    return {};
}

} // namespace

paper default_paper(std::string& warning)
{
    warning.clear();
    const std::lock_guard guard(libpaper_lock);
    paperinit();
    std::optional<paper> found;
    std::string unknown;
    if (const char* name = std::getenv("PAPERSIZE"); name && *name) {
        found = lookup(name);
        if (!found)
            unknown = std::string("unknown paper size \"") + name + "\" in PAPERSIZE";
    }
    if (!found) {
        const char* file = systempapersizefile();
        const std::string name = configured_name(file);
        if (!name.empty()) {
            found = lookup(name.c_str());
            // An unknown PAPERSIZE was noted first and keeps its place, so the warning names one
            // source even when both are wrong.
            if (!found && unknown.empty())
                unknown = "unknown paper size \"" + name + "\" in " + file;
        }
    }
    if (!found)
        found = lookup(defaultpapername());
    paperdone();
    // Letter in points stands in when even libpaper's default name cannot be looked up, so the
    // caller gets a usable size.
    const paper chosen = found ? *found : paper{"letter", 612, 792};
    if (!unknown.empty())
        warning = unknown + "; using " + chosen.name;
    return chosen;
}

paper default_paper()
{
    std::string ignored;
    return default_paper(ignored);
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

std::vector<std::string> paper_names()
{
    const std::lock_guard guard(libpaper_lock);
    paperinit();
    std::vector<std::string> names;
    for (const struct ::paper* info = paperfirst(); info; info = papernext(info))
        names.emplace_back(papername(info));
    paperdone();
    return names;
}

form_placement place_form(const paper& sheet, double heading_pt)
{
    const double usable_width = sheet.width_pt - 2 * printable_margin_pt;
    const double usable_height = sheet.height_pt - 2 * printable_margin_pt - heading_pt;
    // Letter without a heading: 576/576 = 1 across and 756/792 = 0.955 down, so 0.955 wins, with
    // left about 31 and top 18. The floor of 0 keeps a sheet smaller than its margins and heading
    // from giving a negative scale.
    const double scale =
        std::max(0.0, std::min({1.0, usable_width / form_width_pt, usable_height / form_height_pt}));
    return {scale, (sheet.width_pt - form_width_pt * scale) / 2,
            heading_pt + (sheet.height_pt - heading_pt - form_height_pt * scale) / 2};
}

} // namespace render
