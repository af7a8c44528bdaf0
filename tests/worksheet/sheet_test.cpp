// A sheet is a value: made from a recipe without printing it, the same
// every time, and laid out as its pages print.
#include "worksheet/sheet.h"
#include "worksheet/worksheet_pages.h"

#include <gtest/gtest.h>

namespace {

options::worksheet_options options_for(char operation, char pages)
{
    options::worksheet_options values;
    values.operation = operation;
    values.pages = pages;
    values.allow_carry = 'N';
    return values;
}

TEST(sheet, the_same_recipe_gives_the_same_sheets_and_bytes)
{
    for (const char operation : std::string("+-*/")) {
        const worksheet::recipe recipe{options_for(operation, '3'), 1812433253u, 4};
        const std::vector<worksheet::sheet> first = worksheet::make_sheets(recipe);
        const std::vector<worksheet::sheet> again = worksheet::make_sheets(recipe);
        ASSERT_EQ(first.size(), 4u);
        EXPECT_EQ(first, again) << operation;
        for (std::size_t i = 0; i < first.size(); ++i)
            EXPECT_EQ(worksheet::sheet_bytes(first[i]), worksheet::sheet_bytes(again[i])) << operation;
        EXPECT_NE(first[0], first[1]) << "each sheet of a run has other problems";
    }
}

// A run draws as presses of F10 do, one sheet after another from one
// generator; each sheet's seed is the state it started from.
TEST(sheet, a_run_goes_on_from_sheet_to_sheet)
{
    const worksheet::recipe recipe{options_for('-', '2'), 65535, 3};
    worksheet::random_generator generator{recipe.seed};
    const std::vector<worksheet::sheet> run = worksheet::make_sheets(recipe);
    for (const worksheet::sheet& made : run) {
        const std::uint32_t before = generator.state;
        EXPECT_EQ(made, worksheet::generate_sheet(recipe.options, generator));
        EXPECT_EQ(made.seed, before);
        // Its seed alone makes it again.
        worksheet::random_generator from_seed{made.seed};
        EXPECT_EQ(made, worksheet::generate_sheet(recipe.options, from_seed));
    }
}

// Rows show their positions in descending order, and a division page takes
// 15 problems, so its second page begins inside the store's first page.
TEST(sheet, problems_stand_on_the_pages_as_they_print)
{
    worksheet::problem_store store;
    for (int position = 0; position < worksheet::store_positions; ++position)
        store.put(position,
                  {static_cast<std::int16_t>(1000 + position), static_cast<std::int16_t>(position)});
    const struct {
        char operation;
        int page;   // from 1
        int number; // problem number on the page, from 1
        int position;
    } cases[] = {
        {'+', 1, 1, 3},    {'+', 1, 4, 0},    {'+', 1, 5, 7},  {'+', 1, 20, 16}, {'*', 2, 1, 23},
        {'-', 9, 20, 176}, {'/', 1, 1, 2},    {'/', 1, 3, 0},  {'/', 1, 15, 12}, {'/', 2, 1, 17},
        {'/', 2, 2, 16},   {'/', 2, 3, 15},   {'/', 2, 4, 20}, {'/', 2, 5, 19},  {'/', 2, 6, 18},
        {'/', 2, 7, 23},   {'/', 9, 15, 132},
    };
    for (const auto& c : cases) {
        const worksheet::sheet laid_out = worksheet::lay_out_sheet(options_for(c.operation, '9'), 7, store);
        ASSERT_EQ(laid_out.pages.size(), 9u);
        const std::size_t per_page = c.operation == '/' ? 15 : 20;
        EXPECT_EQ(laid_out.pages[static_cast<std::size_t>(c.page - 1)].size(), per_page);
        EXPECT_EQ(
            laid_out.pages[static_cast<std::size_t>(c.page - 1)][static_cast<std::size_t>(c.number - 1)],
            store.at(c.position))
            << c.operation << " page " << c.page << " problem " << c.number;
    }
}

} // namespace
