// How the problems of a job fill its sheets, the same for the worksheet
// pages and the answer key, so that each answer stands under the number of
// its problem.
#pragma once

#include "options/settings.h"

// Every page, worksheet or key, has five rows of problems.
constexpr int rows_per_page = 5;

// Problems in one row: 3 for division, 4 for the other operations.
constexpr int problems_per_row(char operation) { return operation == '/' ? 3 : 4; }

// The number of worksheet pages the options ask for, 1 to 9.
inline int page_count(const worksheet_options_t& options) { return options.pages[0] - '0'; }
