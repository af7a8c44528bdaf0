// The worksheet pages of a print job.
#pragma once

#include "worksheet/ports.h"

// Prints `pages` pages from the problem store, five rows each (20 problems a
// page, 15 for "/"), in double width when print_large is "Y". After each row
// one waiting key is read; Esc (0x011B) stops printing. Then the answer key
// follows unless printing was stopped, and the printer is flushed last.
// While the pages print, operation holds "x" in place of "*".
void print_worksheet_pages(printer_port& printer, keyboard_port& keyboard);
