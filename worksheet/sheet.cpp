/*
 * Turns a generator state into sheets whose problems stand in printing order. One generator runs
 * through all the sheets of a recipe, so each sheet records the state it started from and can be
 * made again alone.
 */
#include "worksheet/sheet.h"

#include "worksheet/sheet_layout.h"

namespace worksheet {

sheet lay_out_sheet(const options::worksheet_options& options, std::uint32_t seed, const problem_store& store)
{
    sheet made{options, seed, {}};
    const int per_row = problems_per_row(options.operation);
    int position = 0;
    for (int page = 0; page < page_count(options); ++page) {
        std::vector<problem>& problems = made.pages.emplace_back();
        for (int row = 0; row < rows_per_page; ++row) {
            // Reads each row backwards: with four in a row, problems 1 to 4 come from positions 3,
            // 2, 1, 0 and problem 5 from position 7.
            for (int column = 0; column < per_row; ++column)
                problems.push_back(store.at(position + per_row - 1 - column));
            position += per_row;
        }
    }
    return made;
}

sheet generate_sheet(const options::worksheet_options& options, random_generator& generator)
{
    // Must be read before generating, since every draw moves the state on.
    const std::uint32_t seed = generator.state;
    problem_store store;
    generate_problems(options, generator, store);
    return lay_out_sheet(options, seed, store);
}

std::vector<sheet> make_sheets(const recipe& r)
{
    random_generator generator{r.seed};
    std::vector<sheet> sheets;
    for (int i = 0; i < r.count; ++i)
        sheets.push_back(generate_sheet(r.options, generator));
    return sheets;
}

} // namespace worksheet
