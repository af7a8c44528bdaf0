#pragma once

#include "printing/printer.h"

// F10 on the form: a print job to the printer TALLORA_PRINTER names, with
// the wait window up meanwhile, and then on the message row what became of
// the job when that is worth saying.
void print_from_form(printing::printer& printer);
