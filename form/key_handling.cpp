/*
 * Turns one key code into a change of field, a command for the caller, or an edit of the options.
 * A table of claimed keys is searched first; a key found there moves the field or names a command
 * and goes no further. Any other key is offered to the current field, whose refusal text, if it
 * gives one, travels back in the outcome.
 */
#include "form/key_handling.h"

#include "keys/pc_key.h"

namespace form {
namespace {

void previous_field(std::int8_t& field)
{
    // Stops at field 1 without wrapping round to the last.
    if (field > 1)
        --field;
}

void next_field(std::int8_t& field)
{
    // Stays put on the last field, so Enter there neither wraps nor prints.
    if (field < options::field_count)
        ++field;
}

void first_field(std::int8_t& field) { field = 1; }

void last_field(std::int8_t& field) { field = options::field_count; }

struct key_action {
    std::uint16_t key;
    // Null for a key that only names a command.
    void (*move)(std::int8_t& current_field); // may be null
    form_command command;
};

// Every key the form claims for itself; only an exact code matches.
constexpr key_action key_actions[] = {
    {pc_key::esc, nullptr, form_command::quit},
    {pc_key::shift_tab, previous_field, form_command::none},
    {pc_key::tab, next_field, form_command::none},
    {pc_key::enter, next_field, form_command::none},
    {pc_key::alt_d, nullptr, form_command::shell},
    {pc_key::f10, nullptr, form_command::print},
    {pc_key::f2, nullptr, form_command::preview},
    {pc_key::f9, nullptr, form_command::reprint},
    {pc_key::home, first_field, form_command::none},
    {pc_key::up, previous_field, form_command::none},
    {pc_key::left, previous_field, form_command::none},
    {pc_key::right, next_field, form_command::none},
    {pc_key::end, last_field, form_command::none},
    {pc_key::down, next_field, form_command::none},
};

} // namespace

key_outcome handle_form_key(options::worksheet_options& values, std::int8_t& current_field, std::uint16_t key)
{
    for (const key_action& action : key_actions) {
        if (action.key != key)
            continue;
        if (action.move != nullptr)
            action.move(current_field);
        // A claimed key never carries a refusal, even when the move had no effect, as with Up on
        // field 1.
        return {action.command, nullptr};
    }
    return {form_command::none, options::enter_field_key(values, current_field, key)};
}

} // namespace form
