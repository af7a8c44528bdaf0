/*
 * Sorts a character code into hidden, narrow or wide by binary search in two range tables,
 * answering codes below 0x7F without a search.
 */
#include "io/char_width.h"

#include "width_tables.h"

#include <algorithm>
#include <iterator>

namespace io {
namespace {

template <std::size_t n>
bool in(const code_range (&ranges)[n], char32_t code)
{
    const auto after = std::upper_bound(std::begin(ranges), std::end(ranges), code,
                                        [](char32_t c, const code_range& r) { return c < r.first; });
    // Only the range before `after` can hold the code: with 10-20 and 30-40, 25 stops at the
    // second and fails 25 <= 20. At begin there is no earlier range to read.
    return after != std::begin(ranges) && code <= std::prev(after)->last;
}

// The look-up halves the tables, which holds only for ranges in order that
// do not overlap.
template <std::size_t n>
constexpr bool ordered(const code_range (&ranges)[n])
{
    for (std::size_t i = 0; i < n; ++i)
        if (ranges[i].first > ranges[i].last || (i > 0 && ranges[i - 1].last >= ranges[i].first))
            return false;
    return true;
}
static_assert(ordered(wide_ranges) && ordered(hidden_ranges));

} // namespace

char_width width_of(char32_t code)
{
    if (code < 0x7F)
        return code < 0x20 ? char_width::hidden : char_width::narrow;
    // Asked before wide, so a code in both tables is hidden.
    if (in(hidden_ranges, code))
        return char_width::hidden;
    return in(wide_ranges, code) ? char_width::wide : char_width::narrow;
}

} // namespace io
