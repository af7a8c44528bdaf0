// What an Epson-compatible dot-matrix printer puts on continuous paper for a
// byte stream: sheets of placed glyphs, independent of any drawing library.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace render {

// The form: 80 columns at 10 characters per inch, 66 lines at 6 lines per
// inch, so 8 by 11 inches.
inline constexpr int form_columns = 80;
inline constexpr int form_lines = 66;
inline constexpr int columns_per_inch = 10;
inline constexpr int lines_per_inch = 6;

// One character struck on the paper. Blanks are never stored: a space
// moves the carriage and prints nothing.
struct glyph {
    char ch = ' ';  // printable ASCII, '!' to '~'
    int column = 0; // left edge in tenths of an inch from the form's left
                    // edge: the 0-based column at 10 cpi, 0 to 79
    int line = 0;   // 0-based line from the top of the sheet, 0 to 65
    int width = 1;  // 1 at 10 cpi, 2 in double width (5 cpi); the glyph
                    // covers columns column to column + width - 1
    bool bold = false;

    friend bool operator==(const glyph&, const glyph&) = default;
};

// One sheet between two perforations, glyphs in the order they were struck:
// where glyphs overprint, all of them stay.
struct page {
    std::vector<glyph> glyphs;
};

// The sheets that came out of the printer, in order.
struct page_model {
    std::vector<page> pages;
};

// Interprets a printer byte stream as an Epson-compatible 10 cpi printer on
// continuous paper would, with the carriage at the top left of a fresh
// sheet and every mode off. Never fails: bytes and escape sequences that are
// not modelled are skipped with their parameters.
//
// Carriage and paper:
// - CR returns the carriage; LF (and VT) advances one line and keeps the
//   column; BS steps back one character; HT goes to the next multiple of 8
//   columns.
// - FF ejects the sheet and returns the carriage. An LF from line 66 goes
//   over the perforation: the sheet is ejected and printing goes on at the
//   top of the next one, in the same column.
// - A character that does not fit before column 80 is printed at the start
//   of the next line (CR and LF first). A blank that does not fit is
//   dropped, so a line padded with blanks to 81 columns does not spill.
//
// Sheets: every form feed and every crossing of a perforation ejects a
// sheet, blank or not. At the end of the stream the sheet in the printer
// counts only when something was printed on it: a trailing FF leaves no
// extra sheet, and a stream that prints nothing gives no sheet at all.
//
// Modes:
// - ESC W n (n = 1, 0 or the digits '1', '0') turns double width on or off;
//   it stays in force across form feeds. SO (or ESC SO) turns double width
//   on for the current line; LF, VT, FF, a wrap, DC4 and ESC W 0 end it.
// - ESC E / ESC F turn bold on and off.
// - ESC @ turns every mode off; the paper and the carriage stay where they
//   are, so the sheets keep their perforations.
// - Commands that change pitch, line spacing, margins or form length are
//   skipped with their parameters: the form stays 10 cpi, 6 lpi, 66 lines.
//   So are graphics, whose data bytes are skipped by their counts. An
//   unknown ESC x skips ESC and x only.
// - Other control bytes, DEL and bytes 0x80 to 0x9F are ignored. A byte
//   0xA0 to 0xFF takes a character cell but nothing is drawn for it.
page_model interpret(std::string_view bytes);

// The same interpretation for a stream that arrives in pieces, cut
// anywhere, even inside an escape sequence: feeding the pieces in order and
// then finishing ejects exactly the sheets interpret() gives for the whole
// stream. Memory holds the sheet in the printer, the sheets not yet taken
// and a few bytes of an escape sequence that is still arriving; the data of
// graphics commands is skipped as it comes, never held.
class interpreter {
public:
    interpreter();
    ~interpreter();
    interpreter(const interpreter&) = delete;
    interpreter& operator=(const interpreter&) = delete;

    // The next piece of the stream.
    void feed(std::string_view bytes);

    // The end of the stream: the sheet in the printer is ejected if anything
    // was printed on it, and an escape sequence cut off by the end is
    // dropped. Nothing may be fed after it.
    void finish();

    // The sheets ejected since the last call, oldest first.
    std::vector<page> take_sheets();

    // Takes a sheet back once it is drawn, for its memory to hold a sheet
    // to come: a stream of many sheets then needs no new memory for each.
    void reuse(page&& sheet);

    // How many glyphs the sheet in the printer carries so far.
    std::size_t glyphs_in_printer() const;

private:
    struct state;
    std::unique_ptr<state> state_;
};

} // namespace render
