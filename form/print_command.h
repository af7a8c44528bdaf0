#pragma once

#include "printing/printer.h"
#include "printing/target.h"
#include "run/run.h"
#include "worksheet/sheet.h"

#include <chrono>
#include <string>

namespace form {

// What a job printed from the form leaves to the form.
struct form_print {
    // What the message row is to say of it (empty when nothing is worth
    // saying).
    std::string message;
    // Until then the form drops an Esc: the job's own, typed by a user
    // making sure of an Esc that gave the job up.
    std::chrono::steady_clock::time_point keys_dropped_until;
};

// Prints a sheet from the form to `target`, laid out as `layout` says, with
// the wait window up meanwhile. `esc_grace`: after an Esc that ended the
// job, how long an Esc is still the job's.
form_print print_from_form(printing::printer& printer, const printing::print_target& target,
                           const worksheet::sheet& sheet, const run::layout& layout,
                           std::chrono::milliseconds esc_grace);

} // namespace form
