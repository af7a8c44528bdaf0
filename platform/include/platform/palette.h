// The program's colours, as PC text attributes (background in the high
// nibble, foreground in the low), one name for each use.
#pragma once

namespace platform::palette {

constexpr int paper = 0x70;       // black on light grey: the form's and the preview's interior
constexpr int frame = 0x17;       // light grey on blue: the form's frame, the preview's dividers
constexpr int value = 0x03;       // cyan on black: values, messages and notes
constexpr int alert_frame = 0x47; // light grey on red: the wait window's frame
constexpr int backdrop = 0x07;    // light grey on black: the screen around the form

} // namespace platform::palette
