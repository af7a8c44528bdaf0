// The cursor after each navigation key, edges included.
#include "tallora_fixture.h"

#include <gtest/gtest.h>

namespace {

using namespace tallora_e2e;

struct key_step {
    key k;
    int field; // where the cursor must be afterwards
};

// A key that must not move the cursor is always followed by one that does,
// in the direction that would expose a wrap-around: a stray move shows as a
// wrong field one step later.
const key_step steps[] = {
    {k_up, 1},        {k_down, 2},      {k_left, 1},  {k_left, 1}, {k_right, 2}, {k_shift_tab, 1},
    {k_shift_tab, 1}, {k_tab, 2},       {k_enter, 3}, {k_tab, 4},  {k_down, 5},  {k_right, 6},
    {k_up, 5},        {k_shift_tab, 4}, {k_left, 3},  {k_end, 8},  {k_down, 8},  {k_up, 7},
    {k_right, 8},     {k_right, 8},     {k_left, 7},  {k_tab, 8},  {k_tab, 8},   {k_shift_tab, 7},
    {k_enter, 8},     {k_enter, 8},     {k_up, 7},    {k_home, 1}, {k_home, 1},  {k_end, 8},
    {k_end, 8},       {k_up, 7},        {k_up, 6},    {k_home, 1}, {k_down, 2},  {k_end, 8},
    {k_home, 1},      {k_up, 1},        {k_tab, 2},
};

TEST(navigation, cursor_follows_every_navigation_key_without_wrapping)
{
    auto t = start_tallora();
    ASSERT_TRUE(wait_for_form(*t));
    int n = 0;
    for (const key_step& s : steps) {
        ++n;
        press(*t, s.k);
        ASSERT_TRUE(t->wait_for_cursor(field_cursor(s.field)))
            << "step " << n << ": " << s.k.name << " should leave the cursor on field " << s.field;
    }
    EXPECT_TRUE(t->cursor_visible());
    EXPECT_EQ(values(*t), default_values);
    EXPECT_TRUE(message_shown(*t, prompt)) << t->dump();
}

} // namespace
