#pragma once

#include "printing/printer.h"
#include "worksheet/sheet.h"

#include <optional>

namespace form {

enum class preview_choice { close, print };

// F2 on the form: the sheet as it will print, every worksheet page and then
// the answer key, line for line, in a window over the form, until Esc
// (close) or F10 (print this sheet). With a label, two rows above each
// sheet's lines show the name line (or "Answer key") and the title that a
// PDF sets above the printed lines.
preview_choice show_preview(const worksheet::sheet& sheet, const std::optional<printing::sheet_label>& label);

} // namespace form
