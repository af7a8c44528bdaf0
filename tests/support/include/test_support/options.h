// Options written as the form shows their values.
#pragma once

#include "options/settings.h"

#include <string_view>

namespace test_support {

// The eight values in the order of the form ("+122YYYY": operation, pages,
// digits1, digits2, allow_carry, allow_borrow, allow_remainder, print_large).
inline options::worksheet_options options_from(std::string_view shown)
{
    options::worksheet_options values;
    for (int number = 1; number <= options::field_count; ++number)
        values.*options::field(number).value = shown.at(static_cast<std::size_t>(number - 1));
    return values;
}

} // namespace test_support
