// Formatted writes to the printer stream.
#pragma once

#include "worksheet/ports.h"

namespace worksheet {

// Formats as std::snprintf does and writes every byte produced, including
// bytes 0 from "%c", to the printer. Writes nothing if formatting fails.
[[gnu::format(printf, 2, 3)]] void print_formatted(printer_port& printer, const char* format, ...);

// The value to pass to a "%.2f" conversion so that it shows the exact value of
// `value` rounded to two decimals with halves away from zero. (The C library
// rounds exact halves to even, so 3.125 would otherwise show as 3.12.)
double rounded_to_cents(float value);

} // namespace worksheet
