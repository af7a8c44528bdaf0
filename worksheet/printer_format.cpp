#include "worksheet/printer_format.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <vector>

namespace worksheet {

void print_formatted(printer_port& printer, const char* format, ...)
{
    char small[256];
    std::va_list args;
    va_start(args, format);
    std::va_list retry;
    va_copy(retry, args);
    const int length = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    if (length >= 0 && static_cast<std::size_t>(length) < sizeof small) {
        printer.write(small, static_cast<std::size_t>(length));
    } else if (length >= 0) {
        std::vector<char> large(static_cast<std::size_t>(length) + 1);
        if (std::vsnprintf(large.data(), large.size(), format, retry) == length)
            printer.write(large.data(), static_cast<std::size_t>(length));
    }
    va_end(retry);
}

double rounded_to_cents(float value)
{
    // From 2^23 on every float is a whole number, and NaN and the infinities
    // have no decimals either: nothing to round.
    if (!(std::fabs(value) < 0x1p23f))
        return value;
    // A float has 24 significant bits and 100 needs 7, so the product is
    // exact in a double; std::round takes halves away from zero. The double
    // nearest to the whole number of cents / 100 lies far closer to it than
    // any halfway point of "%.2f", so the conversion shows those cents.
    const double cents = std::round(static_cast<double>(value) * 100.0);
    return cents / 100.0;
}

} // namespace worksheet
