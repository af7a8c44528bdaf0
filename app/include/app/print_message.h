// What the form's message row says after a print job.
#pragma once

#include "printing/printer.h"

#include <string>

namespace app {

// The line for the message row: where the job went when that is worth
// saying ("Printed to tallora-003.pdf", "Sent to printer Laser as job 42"),
// or what went wrong; empty when there is nothing to say. The line fits what
// the row shows whole: a long path loses its beginning so that its end, the
// file name, is always shown; UTF-8 names show as they are, and a control
// character in a name shows as "?".
std::string print_job_message(const printing::job_report& report);

} // namespace app
