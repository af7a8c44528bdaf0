// What each key does on the form: navigation, commands, and codes that are
// near misses of a command.
#include "form/key_handling.h"
#include "keys/pc_key.h"
#include "options/settings.h"

#include <cstring>
#include <random>

#include <gtest/gtest.h>

namespace {

using form::form_command;
using form::handle_form_key;
using form::key_outcome;

struct navigation_case {
    std::uint16_t key;
    int from;
    int to;
};

TEST(form_keys, navigation_stops_at_the_edges)
{
    const navigation_case cases[] = {
        {pc_key::up, 1, 1},    {pc_key::left, 1, 1},      {pc_key::shift_tab, 1, 1}, {pc_key::down, 8, 8},
        {pc_key::right, 8, 8}, {pc_key::tab, 8, 8},       {pc_key::enter, 8, 8},     {pc_key::up, 5, 4},
        {pc_key::left, 2, 1},  {pc_key::shift_tab, 8, 7}, {pc_key::down, 1, 2},      {pc_key::right, 7, 8},
        {pc_key::tab, 3, 4},   {pc_key::enter, 4, 5},     {pc_key::home, 6, 1},      {pc_key::end, 2, 8},
        {pc_key::home, 1, 1},  {pc_key::end, 8, 8},
    };
    for (const navigation_case& c : cases) {
        options::worksheet_options values;
        std::int8_t field = static_cast<std::int8_t>(c.from);
        const key_outcome outcome = handle_form_key(values, field, c.key);
        EXPECT_EQ(field, c.to) << std::hex << c.key << " from " << c.from;
        EXPECT_EQ(outcome.command, form_command::none);
        EXPECT_EQ(outcome.refusal, nullptr);
        EXPECT_EQ(values, options::worksheet_options{});
    }
}

TEST(form_keys, commands_and_near_misses)
{
    const struct {
        std::uint16_t key;
        form_command command;
        bool refused; // went to the field (operation) and was refused there
    } cases[] = {
        {pc_key::esc, form_command::quit, false},
        {pc_key::f10, form_command::print, false},
        {pc_key::alt_d, form_command::shell, false},
        {0x1C0A, form_command::none, true}, // Ctrl+Enter is no Enter
        {0x4737, form_command::none, true}, // keypad 7 with NumLock on is a 7
        {0x001B, form_command::none, true}, // character 27 with another scan code
        {0xFFFF, form_command::none, true},
    };
    for (const auto& c : cases) {
        options::worksheet_options values;
        std::int8_t field = 1;
        const key_outcome outcome = handle_form_key(values, field, c.key);
        EXPECT_EQ(outcome.command, c.command) << std::hex << c.key;
        EXPECT_EQ(outcome.refusal != nullptr, c.refused) << std::hex << c.key;
        EXPECT_EQ(field, 1);
    }
}

// Whatever arrives, every value stays one of its characters and the cursor
// stays on a field.
TEST(form_keys, arbitrary_codes_keep_the_invariants)
{
    options::worksheet_options values;
    std::mt19937 random(20261216);
    std::uniform_int_distribution<int> code(0, 0xFFFF);
    std::int8_t field = 1;
    for (int i = 0; i < 200000; ++i) {
        // Mostly arbitrary codes, with plenty of real characters among them.
        std::uint16_t key = static_cast<std::uint16_t>(code(random));
        if (i % 3 == 0)
            key = static_cast<std::uint16_t>(key & 0x007F);
        handle_form_key(values, field, key);
        ASSERT_GE(field, 1);
        ASSERT_LE(field, 8);
        for (int f = 1; f <= options::field_count; ++f) {
            const char value = options::field_value(values, f);
            ASSERT_NE(value, '\0');
            ASSERT_NE(std::strchr(options::field(f).accepted, value), nullptr) << "field " << f;
        }
    }
}

} // namespace
