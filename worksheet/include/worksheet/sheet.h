// A sheet: the problems of every worksheet page of one print job, and what
// they were made from. Making a sheet and printing it are apart, so that a
// sheet can be looked at before it prints, and made again from its recipe.
#pragma once

#include "options/settings.h"
#include "worksheet/problem_store.h"
#include "worksheet/random.h"

#include <cstdint>
#include <vector>

namespace worksheet {

struct sheet {
    options::worksheet_options options;
    // The generator's state the sheet was made from: the number --seed
    // takes to make it again.
    std::uint32_t seed = 1;
    // Each worksheet page's problems in the order of their numbers on the
    // page: pages[g][n - 1] is problem n of page g + 1. The answer key
    // follows the same order.
    std::vector<std::vector<problem>> pages;

    friend bool operator==(const sheet&, const sheet&) = default;
};

// The problems of `store` on the pages they print on. Rows read the store in
// descending order, and a division page takes 15 problems, so its second
// page begins in the middle of the store's first page.
sheet lay_out_sheet(const options::worksheet_options& options, std::uint32_t seed,
                    const problem_store& store);

// Generates the problems the options ask for from the generator's state,
// which moves on by what they drew, ready for the next sheet.
sheet generate_sheet(const options::worksheet_options& options, random_generator& generator);

// Everything that makes a run of sheets: the same recipe always gives the
// same sheets, and the same printer bytes.
struct recipe {
    options::worksheet_options options;
    std::uint32_t seed = 1; // the generator's state before the first sheet
    int count = 1;

    friend bool operator==(const recipe&, const recipe&) = default;
};

// The `count` sheets of a recipe, each drawn from where the one before left
// the generator, as as many presses of F10 would.
std::vector<sheet> make_sheets(const recipe& r);

} // namespace worksheet
