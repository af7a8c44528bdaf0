// The printer: where the bytes of a print job go. TALLORA_PRINTER names it;
// a character device or a file gets the raw bytes, appended, in order.
#pragma once

#include <cstddef>
#include <string>

// Marks the start of a print job.
void printer_start_job();

// Sends bytes to the printer, untranslated. The device is opened at the
// first byte and stays open for the run.
void printer_write(const char* bytes, std::size_t count);

// Pushes everything written so far out to the device.
void printer_flush();

// Ends the job. The result is one line for the user: what went wrong, or
// where the job went when that is worth saying; empty otherwise.
std::string printer_finish_job();
