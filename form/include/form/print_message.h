// What the form's message row says after a print job.
#pragma once

#include "printing/printer.h"
#include "worksheet/worksheet_pages.h"

#include <cstdint>
#include <string>

namespace form {

// The line for the message row after printing the sheet made from `seed`:
// where the job went ("Printed to tallora-003.pdf, sheet 1812433253", "Sent
// to printer Laser as job 42, sheet 7"), that Esc stopped it before the
// answer key, or what went wrong; the seed always, as --seed takes it to
// make the sheet again. The line fits what
// the row shows whole, counted in terminal columns: the words around the
// name and the reason stay whole, and a name too long for the columns left
// loses its middle, keeping its beginning and its end (the file name of a
// path, whenever that fits). Names show as screen_text gives them: UTF-8 as
// it is, a control, bidi or zero-width character as "?".
std::string print_job_message(const printing::job_report& report, std::uint32_t seed,
                              worksheet::print_end end = worksheet::print_end::complete);

} // namespace form
