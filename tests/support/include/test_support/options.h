// Options written as the form shows their values.
#pragma once

#include "options/settings.h"

#include <string_view>

namespace test_support {

// The eight values in the order of the form ("+122YYYY": operation, pages,
// digits1, digits2, allow_carry, allow_borrow, allow_remainder, print_large).
inline worksheet_options_t options_from(std::string_view shown)
{
    worksheet_options_t options;
    for (int field = 1; field <= field_count; ++field)
        (options.*field_rules[field - 1].value)[0] = shown.at(static_cast<std::size_t>(field - 1));
    return options;
}

} // namespace test_support
