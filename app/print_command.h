#pragma once

#include "printing/printer.h"
#include "worksheet/sheet.h"

#include <chrono>
#include <string>

namespace app {

// What a job printed from the form leaves to the form.
struct form_print {
    // What the message row is to say of it (empty when nothing is worth
    // saying).
    std::string message;
    // Until then the form drops every key: the job's own, typed by a user
    // making sure of an Esc that gave the job up.
    std::chrono::steady_clock::time_point keys_dropped_until;
};

// Prints a sheet from the form to the printer TALLORA_PRINTER names, with
// the wait window up meanwhile. `labelled`: its PDF pages name the sheet in
// their margin. `esc_grace`: after an Esc that ended the job, how long keys
// are still the job's.
form_print print_from_form(printing::printer& printer, const worksheet::sheet& sheet, bool labelled,
                           std::chrono::milliseconds esc_grace);

} // namespace app
