// What one key does on the options form, without any screen: navigation
// and field entry happen here, the rest is named for the loop to carry out.
#pragma once

#include <cstdint>

enum class form_command { none, quit, print, shell };

struct key_outcome {
    form_command command = form_command::none;
    const char* refusal = nullptr; // the field's message when it refused the key
};

key_outcome handle_form_key(std::int8_t& current_field, std::uint16_t key);
