#include "worksheet/answer_key.h"

#include "worksheet/printer_format.h"
#include "worksheet/sheet_layout.h"

#include <cstdint>

namespace worksheet {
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

// A row of four answers to the problems numbered n to n + 3, `p`.
template <answer_rule answer>
void print_column_row(printer_port& printer, int page, int n, const problem* p)
{
    print_formatted(printer, "\n\rPg %1d:%3d) %8ld%9d) %8ld%9d) %8ld%9d) %8ld", page, n,
                    answer(p[0].top, p[0].bottom), n + 1, answer(p[1].top, p[1].bottom), n + 2,
                    answer(p[2].top, p[2].bottom), n + 3, answer(p[3].top, p[3].bottom));
}

struct division_answer {
    double decimal; // the single-precision quotient, already rounded to cents
    long whole;
    int remainder;
};

division_answer divide(problem p)
{
    // Both operands are exact in single precision, and one single-precision
    // division rounds the true quotient once, as the key shows it.
    const float quotient = static_cast<float>(p.top) / static_cast<float>(p.bottom);
    return {rounded_to_cents(quotient), static_cast<std::int32_t>(quotient),
            static_cast<std::int16_t>(p.top % p.bottom)};
}

void print_division_row(printer_port& printer, int page, int n, const problem* p)
{
    const division_answer a = divide(p[0]);
    const division_answer b = divide(p[1]);
    const division_answer c = divide(p[2]);
    print_formatted(printer, "\n\rPg %1d:%3d) %7.2f/%4ld R %-6d%2d) %7.2f/%4ld R %-6d%2d) %7.2f/%4ld R %-6d",
                    page, n, a.decimal, a.whole, a.remainder, n + 1, b.decimal, b.whole, b.remainder, n + 2,
                    c.decimal, c.whole, c.remainder);
}

struct key_layout {
    char operation;
    void (*print_row)(printer_port&, int page, int n, const problem* p);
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

void print_answer_key(const sheet& s, printer_port& printer)
{
    const key_layout& layout = layout_for(s.options.operation);
    const int per_row = problems_per_row(s.options.operation);

    print_formatted(printer, "                              *** Answers ***");
    for (std::size_t page = 1; page <= s.pages.size(); ++page) {
        const problem* row_problems = s.pages[page - 1].data();
        for (int row = 0, n = 1; row < rows_per_page; ++row, n += per_row, row_problems += per_row)
            layout.print_row(printer, static_cast<int>(page), n, row_problems);
        printer.write("\n", 1);
    }
    printer.write("\f", 1);
}

} // namespace worksheet
