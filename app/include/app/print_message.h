// What the form's message row says after a print job.
#pragma once

#include "printing/printer.h"

#include <string>

// The line for the message row: where the job went when that is worth
// saying ("Printed to tallora-003.pdf", "Sent to printer Laser as job 42"),
// or what went wrong; empty when there is nothing to say. A long path loses
// its beginning so that the line fits in the row's 76 characters with the
// end of the path shown.
std::string print_job_message(const printing::job_report& report);
