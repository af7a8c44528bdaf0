// Ports that record what printing a sheet does, and a fixture that holds
// what a freshly started program holds: default options, a generator
// seeded with 1 and an empty problem store.
#pragma once

#include "options/settings.h"
#include "test_support/fake_ports.h"
#include "worksheet/problem_store.h"
#include "worksheet/random.h"
#include "worksheet/sheet.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

using capture_printer = test_support::memory_printer;
using test_support::scripted_keyboard;

class worksheet_state : public ::testing::Test {
protected:
    void SetUp() override
    {
        worksheet_options = options::worksheet_options{};
        generator = worksheet::random_generator{};
        seed_random(1);
        store = worksheet::problem_store{};
    }

    void seed_random(std::uint16_t seed) { worksheet::seed_random(generator, seed); }
    int next_random() { return worksheet::next_random(generator); }
    void generate_problems() { worksheet::generate_problems(worksheet_options, generator, store); }

    void put_problem(int position, std::int16_t top, std::int16_t bottom)
    {
        store.put(position, {top, bottom});
    }
    std::int16_t top_at(int position) const { return store.at(position).top; }
    std::int16_t bottom_at(int position) const { return store.at(position).bottom; }

    // The store's problems laid out as the options' sheet.
    worksheet::sheet current_sheet() const { return worksheet::lay_out_sheet(worksheet_options, 1, store); }

    void set_options(char operation, int pages, char print_large)
    {
        worksheet_options.operation = operation;
        worksheet_options.pages = static_cast<char>('0' + pages);
        worksheet_options.print_large = print_large;
    }

    options::worksheet_options worksheet_options;
    worksheet::random_generator generator;
    worksheet::problem_store store;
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
