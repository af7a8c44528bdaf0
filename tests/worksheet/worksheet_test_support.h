// Ports that record what a print job does, and a fixture that gives every
// test the state of a freshly started program.
#pragma once

#include "options/settings.h"
#include "test_support/fake_ports.h"
#include "worksheet/problem_store.h"
#include "worksheet/random.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

// The shared memory printer, also noting what operation held at the moment
// each byte was written.
struct capture_printer : test_support::memory_printer {
    std::string operation_per_byte;

    void write(const char* data, std::size_t count) override
    {
        memory_printer::write(data, count);
        operation_per_byte.append(count, worksheet_options.operation[0]);
    }
};

using test_support::scripted_keyboard;

class worksheet_state : public ::testing::Test {
protected:
    void SetUp() override
    {
        worksheet_options = worksheet_options_t{};
        seed_random(1);
        for (int position = 0; position < store_pages * problems_per_store_page; ++position)
            put_problem(position, 0, 0);
    }

    static void put_problem(int position, std::int16_t top, std::int16_t bottom)
    {
        top_numbers[position / problems_per_store_page][position % problems_per_store_page] = top;
        bottom_numbers[position / problems_per_store_page][position % problems_per_store_page] = bottom;
    }

    static void set_options(char operation, int pages, char print_large)
    {
        worksheet_options.operation[0] = operation;
        worksheet_options.pages[0] = static_cast<char>('0' + pages);
        worksheet_options.print_large[0] = print_large;
    }
};

inline std::string right_aligned(long value, std::size_t width)
{
    std::string text = std::to_string(value);
    return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

inline std::string left_aligned(long value, std::size_t width)
{
    std::string text = std::to_string(value);
    return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

// "%7.2f" of a float rounded on its exact value, halves up: read the exact
// decimal expansion (which the C library prints for enough digits) and round
// it by its third decimal.
inline std::string half_up_two_decimals(float value)
{
    char exact[128];
    std::snprintf(exact, sizeof exact, "%.60f", static_cast<double>(value));
    const std::string text = exact;
    const std::size_t point = text.find('.');
    long cents =
        std::stol(text.substr(0, point)) * 100 + (text[point + 1] - '0') * 10 + (text[point + 2] - '0');
    if (text[point + 3] >= '5')
        ++cents;
    const std::string digits =
        std::to_string(cents / 100) + "." + std::to_string(cents % 100 / 10) + std::to_string(cents % 10);
    return std::string(7 - digits.size(), ' ') + digits;
}
