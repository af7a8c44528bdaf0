// How the problems of a job fill its pages, the same for the worksheet pages
// and the answer key, so that each answer stands under the number of its
// problem.
#pragma once

#include "options/settings.h"

namespace worksheet {

// Every page, worksheet or key, has five rows of problems.
constexpr int rows_per_page = 5;

// Problems in one row: 3 for division, 4 for the other operations.
constexpr int problems_per_row(char operation) { return operation == '/' ? 3 : 4; }

// Problems on one page: 15 for division, 20 for the others.
constexpr int problems_per_page(char operation) { return rows_per_page * problems_per_row(operation); }

// The number of worksheet pages the options ask for, 1 to 9.
constexpr int page_count(const options::worksheet_options& options) { return options.pages - '0'; }

} // namespace worksheet
