/*
 * Turns a sheet into printer bytes. The operation and the print size select a row writer from a
 * table, and the page loop calls it five times a page, looking for Esc after each row. The answer
 * key follows only if no Esc was read. sheet_bytes() runs the same path into a string, so its
 * bytes match what a printer gets when no key is pressed.
 */
#include "worksheet/worksheet_pages.h"

#include "keys/pc_key.h"
#include "worksheet/answer_key.h"
#include "worksheet/printer_format.h"
#include "worksheet/sheet_layout.h"

#include <cstdint>

namespace worksheet {
namespace {

// The four writes of one row. n is the row's first problem number, and p
// its problems in the order of their numbers.
using row_writer = void (*)(printer_port&, int n, const problem* p, char sign);

// A "\r" without "\n" returns to the start of the same line, so the last write overprints the rule
// under the bottom numbers. Widths must agree between the writes: the top number ends in column
// 16, and so do sign and bottom, 11 + 5. Each further problem is 20 columns on.
void column_row_normal(printer_port& printer, int n, const problem* p, char sign)
{
    print_formatted(printer, "\r%6d)%19d)%19d)%19d)", n, n + 1, n + 2, n + 3);
    print_formatted(printer, "\n\r%16d%20d%20d%20d", p[0].top, p[1].top, p[2].top, p[3].top);
    print_formatted(printer, "\n\r%11c%5d%15c%5d%15c%5d%15c%5d", sign, p[0].bottom, sign, p[1].bottom, sign,
                    p[2].bottom, sign, p[3].bottom);
    print_formatted(printer, "\r%10s______%14s______%14s______%14s______", " ", " ", " ", " ");
}

// The same overprinting with problems 10 columns apart, half the normal spacing, because each
// character is twice as wide.
void column_row_large(printer_port& printer, int n, const problem* p, char sign)
{
    print_formatted(printer, "\r%2d)       %2d)       %2d)       %2d)", n, n + 1, n + 2, n + 3);
    print_formatted(printer, "\n\r%8d%10d%10d%10d", p[0].top, p[1].top, p[2].top, p[3].top);
    print_formatted(printer, "\n\r  %c%5d    %c%5d    %c%5d    %c%5d", sign, p[0].bottom, sign, p[1].bottom,
                    sign, p[2].bottom, sign, p[3].bottom);
    print_formatted(printer, "\r  ______    ______    ______    ______");
}

// The sign is unused, as the bar and rules draw the division; the parameter is there to fit
// row_writer. The first rule goes on the line above and covers the dividend, and the last is
// overprinted under the divisor.
void division_row_normal(printer_port& printer, int n, const problem* p, char)
{
    print_formatted(printer, "\r%5d)%26d)%26d)", n, n + 1, n + 2);
    print_formatted(printer, "\n\r%11s______%21s______%21s______", " ", " ", " ");
    print_formatted(printer, "\n\r%10d|%-9d%17d|%-9d%17d|%-4d", p[0].bottom, p[0].top, p[1].bottom, p[1].top,
                    p[2].bottom, p[2].top);
    print_formatted(printer, "\r      ____%23s____%23s____", " ", " ");
}

void division_row_large(printer_port& printer, int n, const problem* p, char)
{
    print_formatted(printer, "\r%2d)%13d)%13d)", n, n + 1, n + 2);
    print_formatted(printer, "\n\r      ______        ______        _____");
    print_formatted(printer, "\n\r%5d|%-8d%5d|%-8d%5d|%-4d", p[0].bottom, p[0].top, p[1].bottom, p[1].top,
                    p[2].bottom, p[2].top);
    print_formatted(printer, "\r ____          ____          ____");
}

// The indent is shorter for large print, where each space takes double width.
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

print_end print_sheet_pages(const sheet& s, printer_port& printer, keyboard_port& keyboard)
{
    static constexpr char double_width_on[] = {0x1B, 0x57, 0x01};
    // Ends in a zero byte, so it has to be written by its size and not as a C string.
    static constexpr char double_width_off[] = {0x1B, 0x57, 0x00};
    static constexpr char line_feeds[] = "\n\n\n\n\n\n\n\n\n\n";

    const bool large = s.options.print_large == 'Y';
    const char operation = s.options.operation;
    const page_layout& layout = page_layouts[operation == '/'][large];
    const int per_row = problems_per_row(operation);
    // Multiplication shows the letter x as its sign.
    const char sign = operation == '*' ? 'x' : operation;

    if (large)
        printer.write(double_width_on, sizeof double_width_on);

    // Stays 0 until a key is read, and 0 is not Esc, so a run without keys ends as complete.
    std::uint16_t last_key = 0;
    for (std::size_t g = 1; g <= s.pages.size() && last_key != pc_key::esc; ++g) {
        // Form feeds go between pages here; the one after the loop ejects the last page, whether
        // finished or interrupted.
        if (g > 1)
            printer.write("\f", 1);
        const problem* row_problems = s.pages[g - 1].data();
        for (int row = 1, n = 1; row <= rows_per_page; ++row, n += per_row, row_problems += per_row) {
            layout.write_row(printer, n, row_problems, sign);
            printer.write(line_feeds, sizeof line_feeds - 1);
            // Printed before the key check, so Esc after a page's last row still leaves that page
            // its footer.
            if (row == rows_per_page)
                print_formatted(printer, "\r%sPage %d", layout.footer_indent, static_cast<int>(g));
            if (keyboard.key_waiting()) {
                last_key = keyboard.read_key();
                // The break leaves only the row loop; last_key then ends the page loop. Esc after
                // the very last row also counts as interrupted and drops the answer key. Other
                // keys are read and ignored.
                if (last_key == pc_key::esc) {
                    print_formatted(printer, "\n\r** Printing interrupted at your request **");
                    break;
                }
            }
        }
    }

    printer.write("\f", 1);
    if (large)
        printer.write(double_width_off, sizeof double_width_off);
    return last_key == pc_key::esc ? print_end::interrupted : print_end::complete;
}

print_end print_worksheet_pages(const sheet& s, printer_port& printer, keyboard_port& keyboard)
{
    const print_end end = print_sheet_pages(s, printer, keyboard);
    if (end == print_end::complete)
        print_answer_key(s, printer);
    // Flushed after an interruption too, so that the notice and the form feed reach the printer.
    printer.flush();
    return end;
}

namespace {

// Appends by count, which keeps the zero bytes of the printer codes.
struct to_string final : printer_port {
    void write(const char* data, std::size_t count) override { bytes.append(data, count); }
    void flush() override {}
    std::string bytes;
};

} // namespace

std::string sheet_bytes(const sheet& s)
{
    to_string printer;
    no_keyboard keyboard;
    print_worksheet_pages(s, printer, keyboard);
    // A member of a local object is not moved by a plain return, so the move avoids copying the
    // whole text.
    return std::move(printer.bytes);
}

} // namespace worksheet
