// What the printer makes of a job's bytes, as text a screen can show: each
// sheet line by line, in the printer's character cells, so that a preview
// shows the sheets exactly as they will print.
#pragma once

#include <array>
#include <string_view>
#include <vector>

namespace printing {

// One character cell of the printer's 80-column line.
struct view_cell {
    char ch = ' ';           // printable ASCII, or ' '
    bool wide = false;       // double width: the cell to its right belongs to it
    bool covered = false;    // the right half of a double-width character
    bool underlined = false; // underscores were struck over the character

    friend bool operator==(const view_cell&, const view_cell&) = default;
};

inline constexpr int view_columns = 80;
inline constexpr int view_lines = 66;

using view_line = std::array<view_cell, view_columns>;

struct view_sheet {
    std::vector<view_line> lines; // view_lines of them
};

// The sheets that `bytes` print, in order.
std::vector<view_sheet> view_sheets(std::string_view bytes);

} // namespace printing
