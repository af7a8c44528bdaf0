#pragma once

#include "worksheet/sheet.h"

namespace form {

enum class preview_choice { close, print };

// F2 on the form: the sheet as it will print, every worksheet page and then
// the answer key, line for line, in a window over the form, until Esc
// (close) or F10 (print this sheet).
preview_choice show_preview(const worksheet::sheet& sheet);

} // namespace form
