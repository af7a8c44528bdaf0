// What one key does on the options form, without any screen: navigation
// and field entry happen here, the rest is named for the loop to carry out.
#pragma once

#include "options/settings.h"

#include <cstdint>

namespace form {

enum class form_command {
    none,
    quit,
    print,   // F10: a new sheet
    shell,   // Alt+D
    preview, // F2: the sheet F10 would print, looked at first
    reprint, // F9: the last sheet printed, again
};

struct key_outcome {
    form_command command = form_command::none;
    const char* refusal = nullptr; // the field's message when it refused the key
};

// Moves `current_field`, or offers the key to the field, which may change
// `values`; names a command for the loop.
key_outcome handle_form_key(options::worksheet_options& values, std::int8_t& current_field,
                            std::uint16_t key);

} // namespace form
