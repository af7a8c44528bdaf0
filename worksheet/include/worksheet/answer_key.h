// The answer key that ends an uninterrupted print job.
#pragma once

#include "worksheet/ports.h"

// Prints, in normal width, the answer to every problem of the `pages`
// worksheet pages, numbered as on the pages, and ends the sheet with a form
// feed. Does not flush. Requires operation to be "+", "-", "*" or "/".
void print_answer_key(printer_port& printer);
