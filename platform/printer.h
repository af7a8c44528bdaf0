// The printer: where the bytes of a print job go. TALLORA_PRINTER names it
// (see print_target.h):
// - a character device, FIFO or file gets the raw bytes, appended, in order;
// - a directory gets each job as a new PDF, tallora-001.pdf, tallora-002.pdf, ...;
// - "cups" or "cups:QUEUE" sends each job to CUPS as a PDF;
// - unset or empty: the CUPS default printer when there is one, else a new
//   PDF in the current directory.
// PDFs show the sheets an Epson-compatible printer would print from the
// job's bytes, which are kept in memory until the job ends.
#pragma once

#include <cstddef>
#include <string>

// Marks the start of a print job and settles where it goes.
void printer_start_job();

// Sends bytes to the printer, untranslated. A device or file is opened at
// the first byte and stays open for the run.
void printer_write(const char* bytes, std::size_t count);

// Pushes everything written so far out to a device or file; jobs that become
// PDFs wait for the end of the job.
void printer_flush();

// Ends the job. The result is one line for the form's message row: what
// went wrong, or where the job went when that is worth saying ("Printed to
// tallora-003.pdf"); empty otherwise. A long path loses its beginning so that
// the line fits in the row's 76 characters with the end of the path shown.
std::string printer_finish_job();
