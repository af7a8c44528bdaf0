/*
 * Generates the problems before printing, because the pages show those problems.
 */
#include "worksheet/print_job.h"

#include "worksheet/problem_store.h"
#include "worksheet/worksheet_pages.h"

void run_print_job(printer_port& printer, keyboard_port& keyboard)
{
    generate_problems();
    print_worksheet_pages(printer, keyboard);
}
