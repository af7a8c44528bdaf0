#include "worksheet/worksheet_pages.h"

#include "keys/pc_key.h"
#include "options/settings.h"
#include "worksheet/answer_key.h"
#include "worksheet/printer_format.h"
#include "worksheet/problem_store.h"
#include "worksheet/sheet_layout.h"

#include <cstdint>

namespace {

// The four writes of one row. n is the row's first problem number, k its
// first position in the store; the columns show the row's positions in
// descending order.
using row_writer = void (*)(printer_port&, int n, int k, char sign);

void column_row_normal(printer_port& printer, int n, int k, char sign)
{
    print_formatted(printer, "\r%6d)%19d)%19d)%19d)", n, n + 1, n + 2, n + 3);
    print_formatted(printer, "\n\r%16d%20d%20d%20d", top_at(k + 3), top_at(k + 2), top_at(k + 1), top_at(k));
    print_formatted(printer, "\n\r%11c%5d%15c%5d%15c%5d%15c%5d", sign, bottom_at(k + 3), sign,
                    bottom_at(k + 2), sign, bottom_at(k + 1), sign, bottom_at(k));
    print_formatted(printer, "\r%10s______%14s______%14s______%14s______", " ", " ", " ", " ");
}

void column_row_large(printer_port& printer, int n, int k, char sign)
{
    print_formatted(printer, "\r%2d)       %2d)       %2d)       %2d)", n, n + 1, n + 2, n + 3);
    print_formatted(printer, "\n\r%8d%10d%10d%10d", top_at(k + 3), top_at(k + 2), top_at(k + 1), top_at(k));
    print_formatted(printer, "\n\r  %c%5d    %c%5d    %c%5d    %c%5d", sign, bottom_at(k + 3), sign,
                    bottom_at(k + 2), sign, bottom_at(k + 1), sign, bottom_at(k));
    print_formatted(printer, "\r  ______    ______    ______    ______");
}

void division_row_normal(printer_port& printer, int n, int k, char)
{
    print_formatted(printer, "\r%5d)%26d)%26d)", n, n + 1, n + 2);
    print_formatted(printer, "\n\r%11s______%21s______%21s______", " ", " ", " ");
    print_formatted(printer, "\n\r%10d|%-9d%17d|%-9d%17d|%-4d", bottom_at(k + 2), top_at(k + 2),
                    bottom_at(k + 1), top_at(k + 1), bottom_at(k), top_at(k));
    print_formatted(printer, "\r      ____%23s____%23s____", " ", " ");
}

void division_row_large(printer_port& printer, int n, int k, char)
{
    print_formatted(printer, "\r%2d)%13d)%13d)", n, n + 1, n + 2);
    print_formatted(printer, "\n\r      ______        ______        _____");
    print_formatted(printer, "\n\r%5d|%-8d%5d|%-8d%5d|%-4d", bottom_at(k + 2), top_at(k + 2),
                    bottom_at(k + 1), top_at(k + 1), bottom_at(k), top_at(k));
    print_formatted(printer, "\r ____          ____          ____");
}

struct page_layout {
    row_writer write_row;
    const char* footer_indent;
};

// Index: [operation is "/"][print_large is "Y"].
const page_layout page_layouts[2][2] = {
    {{column_row_normal, "                                    "}, {column_row_large, "                  "}},
    {{division_row_normal, "                                    "},
     {division_row_large, "                  "}},
};

} // namespace

void print_worksheet_pages(printer_port& printer, keyboard_port& keyboard)
{
    static constexpr char double_width_on[] = {0x1B, 0x57, 0x01};
    static constexpr char double_width_off[] = {0x1B, 0x57, 0x00};
    static constexpr char line_feeds[] = "\n\n\n\n\n\n\n\n\n\n";

    const bool large = worksheet_options.print_large[0] == 'Y';
    char& operation = worksheet_options.operation[0];
    const page_layout& layout = page_layouts[operation == '/'][large];
    const int per_row = problems_per_row(operation);
    const int pages = page_count(worksheet_options);

    if (large)
        printer.write(double_width_on, sizeof double_width_on);
    if (operation == '*')
        operation = 'x';

    int k = 0;
    std::uint16_t last_key = 0;
    for (int g = 1; g <= pages && last_key != pc_key::esc; ++g) {
        if (g > 1)
            printer.write("\f", 1);
        int n = 1;
        for (int row = 1; row <= rows_per_page; ++row) {
            layout.write_row(printer, n, k, operation);
            printer.write(line_feeds, sizeof line_feeds - 1);
            if (row == rows_per_page)
                print_formatted(printer, "\r%sPage %d", layout.footer_indent, g);
            if (keyboard.key_waiting()) {
                last_key = keyboard.read_key();
                if (last_key == pc_key::esc) {
                    print_formatted(printer, "\n\r** Printing interrupted at your request **");
                    break;
                }
            }
            n += per_row;
            k += per_row;
        }
    }

    printer.write("\f", 1);
    if (operation == 'x')
        operation = '*';
    if (large)
        printer.write(double_width_off, sizeof double_width_off);
    if (last_key != pc_key::esc)
        print_answer_key(printer);
    printer.flush();
}
