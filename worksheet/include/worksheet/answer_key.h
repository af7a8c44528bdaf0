// The answer key that ends an uninterrupted print job.
#pragma once

#include "worksheet/ports.h"
#include "worksheet/sheet.h"

namespace worksheet {

// Prints, in normal width, the answer to every problem of the sheet's
// pages, numbered as on the pages, and ends the key's sheet with a form
// feed. Does not flush.
void print_answer_key(const sheet& s, printer_port& printer);

} // namespace worksheet
