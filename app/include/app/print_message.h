// What the form's message row says after a print job.
#pragma once

#include "printing/printer.h"

#include <string>

namespace app {

// The line for the message row: where the job went when that is worth
// saying ("Printed to tallora-003.pdf", "Sent to printer Laser as job 42"),
// or what went wrong; empty when there is nothing to say. The line fits what
// the row shows whole, counted in terminal columns: the words around the
// name and the reason stay whole, and a name too long for the columns left
// loses its middle, keeping its beginning and its end (the file name of a
// path, whenever that fits). Names show as screen_text gives them: UTF-8 as
// it is, a control, bidi or zero-width character as "?".
std::string print_job_message(const printing::job_report& report);

} // namespace app
