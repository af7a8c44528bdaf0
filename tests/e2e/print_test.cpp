// F10 from the form: the job reaches the printer and the form comes back
// with the cursor on the first field.
#include "tallora_fixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace {

using namespace tallora_e2e;

TEST(print, f10_prints_and_returns_to_the_first_field)
{
    temp_dir dir;
    const std::string printer = dir.path() + "/printer";
    start_options options;
    options.env = {{"TALLORA_PRINTER", printer}};
    auto t = start_tallora(options);
    ASSERT_TRUE(wait_for_form(*t));
    press(*t, k_end);
    press(*t, k_up);
    press(*t, k_up);
    press(*t, k_up);
    ASSERT_TRUE(t->wait_for_cursor(field_cursor(5)));

    press(*t, k_f10);
    ASSERT_TRUE(t->wait_until(
        [](const e2e::terminal_session& s) {
            return s.cursor() == field_cursor(1) && s.cursor_visible() &&
                   s.text(0, 36, static_cast<int>(title.size())) == title;
        },
        e2e::default_timeout, "the form back with the cursor on field 1"));
    EXPECT_EQ(values(*t), default_values);

    std::ifstream in(printer, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Large print is on by default: the job opens with the Epson double-width
    // control, ESC W 1.
    EXPECT_EQ(bytes.substr(0, 3), std::string("\x1bW\x01", 3));
}

} // namespace
