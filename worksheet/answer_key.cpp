#include "worksheet/answer_key.h"

#include "options/settings.h"
#include "worksheet/printer_format.h"
#include "worksheet/problem_store.h"
#include "worksheet/sheet_layout.h"

#include <cstdint>

namespace {

// Sums and differences are taken in 16 bits, as the operands are, and only
// then widened; products are taken in 32 bits.
long sum(std::int16_t top, std::int16_t bottom) { return static_cast<std::int16_t>(top + bottom); }

long difference(std::int16_t top, std::int16_t bottom) { return static_cast<std::int16_t>(top - bottom); }

long product(std::int16_t top, std::int16_t bottom)
{
    return static_cast<std::int32_t>(top) * static_cast<std::int32_t>(bottom);
}

using answer_rule = long (*)(std::int16_t top, std::int16_t bottom);

// A row of four answers; the row's first problem number goes with its last
// position, as on the worksheet page.
template <answer_rule answer>
void print_column_row(printer_port& printer, int page, int n, int k)
{
    print_formatted(printer, "\n\rPg %1d:%3d) %8ld%9d) %8ld%9d) %8ld%9d) %8ld", page, n,
                    answer(top_at(k + 3), bottom_at(k + 3)), n + 1, answer(top_at(k + 2), bottom_at(k + 2)),
                    n + 2, answer(top_at(k + 1), bottom_at(k + 1)), n + 3, answer(top_at(k), bottom_at(k)));
}

struct division_answer {
    double decimal; // the single-precision quotient, already rounded to cents
    long whole;
    int remainder;
};

division_answer divide(std::int16_t top, std::int16_t bottom)
{
    // Both operands are exact in single precision, and one single-precision
    // division rounds the true quotient once, as the key shows it.
    const float quotient = static_cast<float>(top) / static_cast<float>(bottom);
    return {rounded_to_cents(quotient), static_cast<std::int32_t>(quotient),
            static_cast<std::int16_t>(top % bottom)};
}

void print_division_row(printer_port& printer, int page, int n, int k)
{
    const division_answer a = divide(top_at(k + 2), bottom_at(k + 2));
    const division_answer b = divide(top_at(k + 1), bottom_at(k + 1));
    const division_answer c = divide(top_at(k), bottom_at(k));
    print_formatted(printer, "\n\rPg %1d:%3d) %7.2f/%4ld R %-6d%2d) %7.2f/%4ld R %-6d%2d) %7.2f/%4ld R %-6d",
                    page, n, a.decimal, a.whole, a.remainder, n + 1, b.decimal, b.whole, b.remainder, n + 2,
                    c.decimal, c.whole, c.remainder);
}

struct key_layout {
    char operation;
    void (*print_row)(printer_port&, int page, int n, int k);
};

const key_layout key_layouts[] = {
    {'+', print_column_row<sum>},
    {'-', print_column_row<difference>},
    {'*', print_column_row<product>},
    {'/', print_division_row},
};

const key_layout& layout_for(char operation)
{
    for (const key_layout& layout : key_layouts) {
        if (layout.operation == operation)
            return layout;
    }
    return key_layouts[0];
}

} // namespace

void print_answer_key(printer_port& printer)
{
    const char operation = worksheet_options.operation[0];
    const key_layout& layout = layout_for(operation);
    const int per_row = problems_per_row(operation);

    print_formatted(printer, "                              *** Answers ***");
    int k = 0;
    for (int page = 1; page <= page_count(worksheet_options); ++page) {
        int n = 1;
        for (int row = 0; row < rows_per_page; ++row) {
            layout.print_row(printer, page, n, k);
            n += per_row;
            k += per_row;
        }
        printer.write("\n", 1);
    }
    printer.write("\f", 1);
}
