#pragma once

#include "printing/printer.h"
#include "printing/target.h"
#include "run/run.h"
#include "worksheet/sheet.h"

#include <string>

namespace form {

// Prints a sheet from the form to `target`, laid out as `layout` says, with
// the wait window up meanwhile, and answers what the message row is to say
// of it (empty when nothing is worth saying).
std::string print_from_form(printing::printer& printer, const printing::print_target& target,
                            const worksheet::sheet& sheet, const run::layout& layout);

} // namespace form
