#pragma once

#include "printing/printer.h"
#include "worksheet/sheet.h"

#include <string>

namespace app {

// Prints a sheet from the form to the printer TALLORA_PRINTER names, with
// the wait window up meanwhile, and answers what the message row is to say
// of it (empty when nothing is worth saying). `labelled`: its PDF pages name
// the sheet in their margin.
std::string print_from_form(printing::printer& printer, const worksheet::sheet& sheet, bool labelled);

} // namespace app
