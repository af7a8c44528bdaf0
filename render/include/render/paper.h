// Paper sizes and where the 8 by 11 inch printer form sits on a sheet.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace render {

inline constexpr double points_per_inch = 72.0;
inline constexpr double form_width_pt = 8.0 * points_per_inch;
inline constexpr double form_height_pt = 11.0 * points_per_inch;

struct paper {
    std::string name; // as libpaper spells it, e.g. "a4", "letter"
    double width_pt = 0;
    double height_pt = 0;
};

// The paper named for this system, as libpaper finds it: PAPERSIZE, then
// the first word of the file PAPERCONF names or /etc/papersize, then
// libpaper's built-in default. A name libpaper does not know is passed
// over for the next, and `warning` says so ("unknown paper size "x" in
// PAPERSIZE; using a4"); otherwise it is left empty.
paper default_paper(std::string& warning);
paper default_paper();

// A paper known to libpaper by this name, in any letter case ("A4",
// "letter", "legal", ...); nothing for an unknown name.
std::optional<paper> paper_named(std::string_view name);

// The names of every paper libpaper knows, as it spells them and in its
// order: "a4", "letter", "note", "legal", ...
std::vector<std::string> paper_names();

// Most page printers cannot print this close to the edge of a sheet; the
// form is kept inside this border so that printing the PDF cuts nothing.
inline constexpr double printable_margin_pt = 0.25 * points_per_inch;

// The form on the sheet, in points: drawn at `scale`, with its top left
// corner at (left, top) from the sheet's top left. The form keeps its
// proportions, is scaled down only as far as it must to fit inside the
// printable margin, below a band of `heading_pt` at the top of the sheet
// that is left for words set above it, and is centred in what remains: on
// Letter and A4 it shrinks by a few percent.
struct form_placement {
    double scale = 1;
    double left = 0;
    double top = 0;
};

form_placement place_form(const paper& sheet, double heading_pt = 0);

} // namespace render
