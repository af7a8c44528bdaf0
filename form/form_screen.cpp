#include "form/form_screen.h"

#include "options/form_text.h"
#include "options/settings.h"
#include "platform/clock.h"
#include "platform/keyboard.h"
#include "platform/palette.h"
#include "platform/screen.h"

namespace form {
namespace {

using options::field;
using options::field_count;
using options::form_label;
using options::message_line;

// The form's window, from open_options_form() to close_options_form().
platform::wn_handle main_window = nullptr;

constexpr int interior = platform::palette::paper;
constexpr int frame = platform::palette::frame;
constexpr int value = platform::palette::value;
// The window covers the whole screen; interior row r, column c lie on
// screen row form_top + 1 + r, column form_left + 1 + c, inside the frame.
constexpr int form_top = 0;
constexpr int form_left = 0;
constexpr int label_column = 9;
constexpr int value_column = 26;
constexpr int message_row = 21;

} // namespace

void refresh_clock()
{
    const platform::clock_reading now = platform::read_clock();
    platform::wn_puts(main_window, 0, 1, now.date);
    platform::wn_puts(main_window, 0, 69, now.time);
}

void open_options_form()
{
    main_window = platform::wn_create(0 + platform::wn_explode, form_top, form_left, 78, 23, interior, frame);
    platform::wn_title(main_window, " Tallora ");
    platform::wn_putsa(main_window, 3, 5, "   Select options and press F10 to print", value);
    for (int number = 1; number <= field_count; ++number)
        platform::wn_puts(main_window, field(number).row, label_column, form_label(number).c_str());
}

void close_options_form()
{
    platform::wn_close(main_window);
    main_window = nullptr;
}

void show_fields_and_wait(const options::worksheet_options& values, std::int8_t current_field)
{
    for (int number = 1; number <= field_count; ++number)
        platform::wn_putca(main_window, field(number).row, value_column, field_value(values, number), value);
    platform::set_cursor(form_top + 1 + field(current_field).row, form_left + 1 + value_column);
    // Sleeps in the system until a key comes or the next second begins,
    // rather than polling, so that a waiting form costs no processor time.
    while (!platform::key_waiting()) {
        refresh_clock();
        platform::wait_for_key_or_next_second();
    }
}

void show_message(const char* text)
{
    platform::wn_putsa(main_window, message_row, 1, message_line(text).c_str(), value);
}

} // namespace form
