// Printing a sheet: its worksheet pages, then its answer key.
#pragma once

#include "worksheet/ports.h"
#include "worksheet/sheet.h"

#include <string>

namespace worksheet {

enum class print_end {
    complete,    // every page and the answer key
    interrupted, // Esc between two rows stopped the pages; no answer key
};

// Prints the sheet's pages, five rows each (20 problems a page, 15 for
// "/"), in double width when print_large is "Y", with multiplication shown
// as "x". After each row one waiting key is read; Esc (0x011B) stops
// printing. Then the answer key follows unless printing was stopped, and
// the printer is flushed last.
print_end print_worksheet_pages(const sheet& s, printer_port& printer, keyboard_port& keyboard);

// The pages part of a sheet, as it would print alone: the pages end with a
// form feed and the printer back in normal width, so that the answer key
// part (print_answer_key) may follow at once or anywhere later.
// print_worksheet_pages() is this, the answer key unless it was stopped,
// and a flush; this does not flush.
print_end print_sheet_pages(const sheet& s, printer_port& printer, keyboard_port& keyboard);

// The printer bytes of the whole sheet, pages and answer key.
std::string sheet_bytes(const sheet& s);

} // namespace worksheet
