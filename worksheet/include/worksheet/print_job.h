// A whole print job, with no screen: the program's form runs it on F10 and
// the command line runs it without a terminal.
#pragma once

#include "worksheet/ports.h"

// Generates the problems that the options ask for and prints the worksheet
// pages and, unless Esc between two rows stopped the printing, the answer
// key. The printer is flushed at the end.
void run_print_job(printer_port& printer, keyboard_port& keyboard);
