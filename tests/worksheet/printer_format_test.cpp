/*
 * Tests the two helpers behind the printed numbers: rounding a quotient to two decimals with
 * halves going up, and formatting text onto a printer port. Rounded values are compared as "%7.2f"
 * text, the form in which the key shows them, and formatted output is read back from a capturing
 * printer.
 */
#include "worksheet/printer_format.h"
#include "worksheet_test_support.h"

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

namespace {

using worksheet::print_formatted;
using worksheet::printer_port;
using worksheet::rounded_to_cents;

std::string printed(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%7.2f", value);
    return text;
}

struct quotient_case {
    int top;
    int bottom;
    const char* expected;
};

const quotient_case quotient_cases[] = {
    {25, 8, "   3.13"},  // exactly halfway
    {47, 40, "   1.17"}, // single precision lies below 1.175
    {43, 40, "   1.08"}, // single precision lies above 1.075
    {20, 5, "   4.00"},  {86, 7, "  12.29"}, {9, 8, "   1.13"}, {9999, 2, "4999.50"}, {9999, 9998, "   1.00"},
};

TEST(rounded_to_cents, listed_quotients)
{
    for (const quotient_case& c : quotient_cases) {
        // The division is done in float on purpose, since the rounding has to judge that value and
        // not the exact fraction.
        const float quotient = static_cast<float>(c.top) / static_cast<float>(c.bottom);
        EXPECT_EQ(printed(rounded_to_cents(quotient)), c.expected) << c.top << "/" << c.bottom;
    }
}

TEST(rounded_to_cents, agrees_with_exact_decimal_rounding_over_many_quotients)
{
    int halves_the_library_rounds_down = 0;
    for (int bottom = 2; bottom <= 128; ++bottom) {
        // Steps of 1 up to 1200 cover the small quotients densely; steps of 37 keep the rest of
        // the range short.
        for (int top = bottom; top <= 9999; top += (top < 1200 ? 1 : 37)) {
            const float quotient = static_cast<float>(top) / static_cast<float>(bottom);
            const std::string expected = half_up_two_decimals(quotient);
            ASSERT_EQ(printed(rounded_to_cents(quotient)), expected) << top << "/" << bottom;
            // A library that rounds exact ties to even turns 3.125 into 3.12 where 3.13 is
            // expected, but 3.375 into 3.38 as wanted, so only some of the halves count here.
            if (printed(quotient) != expected)
                ++halves_the_library_rounds_down;
        }
    }
    // The sample must hold the cases that plain "%7.2f" gets wrong.
    EXPECT_GT(halves_the_library_rounds_down, 100);
}

TEST(print_formatted, writes_every_byte_produced)
{
    const struct {
        const char* name;
        std::string expected;
        // A plain function pointer is enough because none of the lambdas captures anything.
        void (*print)(printer_port&);
    } cases[] = {
        {"short", "  7|x", [](printer_port& p) { print_formatted(p, "%3d|%c", 7, 'x'); }},
        {"byte 0 from %c", std::string("a\0b", 3), [](printer_port& p) { print_formatted(p, "a%cb", 0); }},
        {"longer than any first guess", std::string(999, ' ') + "5",
         [](printer_port& p) { print_formatted(p, "%1000d", 5); }},
        {"long conversion", "99980001", [](printer_port& p) { print_formatted(p, "%8ld", 99980001L); }},
        {"nothing", "", [](printer_port& p) { print_formatted(p, "%s", ""); }},
    };
    for (const auto& c : cases) {
        capture_printer printer;
        c.print(printer);
        EXPECT_EQ(printer.bytes, c.expected) << c.name;
        EXPECT_EQ(printer.flushes, 0) << c.name;
    }
}

} // namespace
