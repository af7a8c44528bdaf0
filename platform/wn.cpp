#include "platform/wn.h"

#include "io/char_width.h"
#include "io/utf8.h"
#include "terminal.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <panel.h>
#include <time.h>

namespace platform {

// A window keeps its own cells as well as its curses window, so that it can
// be rebuilt exactly after the terminal was resized (curses would clip it).
struct wn_window {
    int top = 0;
    int left = 0;
    int outer_width = 0;
    int outer_height = 0;
    int attribute = 0x07;
    int frame_attribute = 0x07;
    bool snapshot = false;
    terminal_cursor cursor_at_open;
    struct cell {
        char32_t character = U' ';
        int attribute = 0x07;
    };
    std::vector<cell> cells;
    WINDOW* window = nullptr;
    PANEL* panel = nullptr;
};

namespace {

bool started = false;

// Double-line frame pieces, with the single-line alternate-character-set
// pieces used where the terminal cannot show Unicode.
enum frame_piece : char32_t {
    top_left = U'╔',
    top_right = U'╗',
    horizontal = U'═',
    vertical = U'║',
    bottom_left = U'╚',
    bottom_right = U'╝',
};

chtype line_drawing(char32_t character)
{
    switch (character) {
    case top_left: return ACS_ULCORNER;
    case top_right: return ACS_URCORNER;
    case horizontal: return ACS_HLINE;
    case vertical: return ACS_VLINE;
    case bottom_left: return ACS_LLCORNER;
    case bottom_right: return ACS_LRCORNER;
    default: return '?';
    }
}

// The right half of a character two columns wide: the character to its left
// draws it.
constexpr char32_t continuation = U'\0';

void draw_cell(WINDOW* window, int row, int column, char32_t character, int pc_attribute)
{
    const attr_t attribute = terminal_attribute(pc_attribute);
    if (character == continuation) {
        // Where the terminal shows no wide characters, their second column
        // is a blank beside the "?" shown for them.
        if (!terminal_unicode())
            mvwaddch(window, row, column, ' ' | attribute);
    } else if (character < 0x80) {
        mvwaddch(window, row, column, static_cast<chtype>(character) | attribute);
    } else if (terminal_unicode()) {
        wchar_t text[2] = {static_cast<wchar_t>(character), L'\0'};
        cchar_t wide;
        setcchar(&wide, text, attribute & ~A_COLOR, static_cast<short>(PAIR_NUMBER(attribute)), nullptr);
        mvwadd_wch(window, row, column, &wide);
    } else {
        mvwaddch(window, row, column, line_drawing(character) | attribute);
    }
}

// The row of the window's curses window that shows the window's row `row`,
// or -1 for the PC row a terminal of 24 lines leaves out.
int shown_row(const wn_window* w, int row)
{
    const int terminal = terminal_row(w->top + row);
    if (terminal < 0)
        return -1;
    const int first = terminal_row(w->top) >= 0 ? terminal_row(w->top) : terminal_row(w->top + 1);
    return terminal - first;
}

void draw_shown(const wn_window* w, WINDOW* window, int row, int column, char32_t character, int attribute)
{
    const int at = shown_row(w, row);
    if (at >= 0)
        draw_cell(window, at, column, character, attribute);
}

bool in_window(const wn_window* w, int row, int column)
{
    return row >= 0 && column >= 0 && row < w->outer_height && column < w->outer_width;
}

wn_window::cell& cell_at(wn_window* w, int row, int column)
{
    return w->cells[static_cast<std::size_t>(row * w->outer_width + column)];
}

void set_cell(wn_window* w, int row, int column, char32_t character, int attribute)
{
    if (!in_window(w, row, column))
        return;
    // A wide character loses both halves when either is written over.
    wn_window::cell& old = cell_at(w, row, column);
    if (old.character == continuation && character != continuation && in_window(w, row, column - 1))
        set_cell(w, row, column - 1, U' ', cell_at(w, row, column - 1).attribute);
    const bool right_half_freed = old.character != continuation && in_window(w, row, column + 1) &&
                                  cell_at(w, row, column + 1).character == continuation;
    old = {character, attribute};
    if (w->window != nullptr)
        draw_shown(w, w->window, row, column, character, attribute);
    if (right_half_freed) {
        wn_window::cell& right = cell_at(w, row, column + 1);
        right.character = U' ';
        if (w->window != nullptr)
            draw_shown(w, w->window, row, column + 1, U' ', right.attribute);
    }
}

void draw_frame(wn_window* w)
{
    const int right = w->outer_width - 1;
    const int bottom = w->outer_height - 1;
    for (int column = 1; column < right; ++column) {
        set_cell(w, 0, column, horizontal, w->frame_attribute);
        set_cell(w, bottom, column, horizontal, w->frame_attribute);
    }
    for (int row = 1; row < bottom; ++row) {
        set_cell(w, row, 0, vertical, w->frame_attribute);
        set_cell(w, row, right, vertical, w->frame_attribute);
    }
    set_cell(w, 0, 0, top_left, w->frame_attribute);
    set_cell(w, 0, right, top_right, w->frame_attribute);
    set_cell(w, bottom, 0, bottom_left, w->frame_attribute);
    set_cell(w, bottom, right, bottom_right, w->frame_attribute);
}

void pause_milliseconds(long milliseconds)
{
    struct timespec delay {
        0, milliseconds * 1000000L
    };
    while (nanosleep(&delay, &delay) != 0) {}
}

// The opening effect: boxes in the window's colours, framed as the window
// will be, growing from the centre of its rectangle over what lies behind.
void explode(const wn_window& w)
{
    constexpr int steps = 6;
    for (int step = 1; step < steps; ++step) {
        wn_window box;
        box.outer_height = std::max(2, w.outer_height * step / steps);
        box.outer_width = std::max(2, w.outer_width * step / steps);
        box.top = w.top + (w.outer_height - box.outer_height) / 2;
        box.left = w.left + (w.outer_width - box.outer_width) / 2;
        box.attribute = w.attribute;
        box.frame_attribute = w.frame_attribute;
        box.cells.assign(static_cast<std::size_t>(box.outer_width * box.outer_height), {U' ', w.attribute});
        wn_rebuild(&box);
        if (box.window == nullptr)
            return;
        PANEL* panel = new_panel(box.window);
        draw_frame(&box);
        terminal_flush();
        pause_milliseconds(12);
        del_panel(panel);
        delwin(box.window);
    }
}

// Every window has a frame; its interior starts one cell in.
constexpr int interior_offset = 1;

int interior_width(const wn_window* w) { return w->outer_width - 2 * interior_offset; }

int interior_height(const wn_window* w) { return w->outer_height - 2 * interior_offset; }

bool put_text(wn_handle w, int row, int column, const char* text, int attribute)
{
    if (w == nullptr || w->snapshot || text == nullptr || row < 0 || column < 0 || row >= interior_height(w))
        return false;
    // Each UTF-8 character in the columns it takes, one or two, by io's
    // table; what the terminal must not be sent or would show in no column
    // of its own (a control or bidi character, a combining mark, a byte that
    // is not UTF-8), and a character curses would place in other columns
    // than the table says, shows as "?". A wide character that would not
    // fit whole is left out.
    const int y = row + interior_offset;
    std::string_view rest = text;
    for (int x = column + interior_offset; !rest.empty();) {
        const io::utf8_char c = io::first_utf8_char(rest);
        rest.remove_prefix(c.length);
        io::char_width width = io::width_of(c);
        if (width != io::char_width::hidden && terminal_unicode() &&
            terminal_width(c.code) != io::columns_of(width))
            width = io::char_width::hidden;
        const int columns = io::columns_of(width);
        if (x + columns > interior_offset + interior_width(w))
            break;
        set_cell(w, y, x, width == io::char_width::hidden ? U'?' : c.code, attribute);
        if (width == io::char_width::wide)
            set_cell(w, y, x + 1, continuation, attribute);
        x += columns;
    }
    terminal_flush();
    return true;
}

} // namespace

void wn_rebuild(wn_window* w)
{
    // A window over the row a terminal of 24 lines leaves out is a line
    // shorter there.
    int rows_shown = 0;
    for (int row = 0; row < w->outer_height; ++row)
        rows_shown += terminal_row(w->top + row) >= 0 ? 1 : 0;
    const int first = terminal_row(w->top) >= 0 ? terminal_row(w->top) : terminal_row(w->top + 1);
    WINDOW* fresh = rows_shown > 0
                        ? newwin(rows_shown, w->outer_width, first, terminal_pc_place().left + w->left)
                        : nullptr;
    if (fresh == nullptr)
        return;
    for (int row = 0; row < w->outer_height; ++row)
        for (int column = 0; column < w->outer_width; ++column) {
            const auto& cell = w->cells[static_cast<std::size_t>(row * w->outer_width + column)];
            draw_shown(w, fresh, row, column, cell.character, cell.attribute);
        }
    if (w->panel != nullptr)
        replace_panel(w->panel, fresh);
    if (w->window != nullptr)
        delwin(w->window);
    w->window = fresh;
}

bool wn_startup(std::string& why)
{
    if (!started)
        started = terminal_start(why);
    return started;
}

wn_handle wn_create(int page, int row, int column, int width, int height, int attribute, int frame_attribute)
{
    if (!started || width < 1 || height < 1)
        return nullptr;
    const bool exploding = page >= wn_explode;
    auto* w = new wn_window;
    w->top = row;
    w->left = column;
    w->outer_width = width + 2 * interior_offset;
    w->outer_height = height + 2 * interior_offset;
    w->attribute = attribute;
    w->frame_attribute = frame_attribute;
    w->cursor_at_open = terminal_get_cursor();
    w->cells.assign(static_cast<std::size_t>(w->outer_width * w->outer_height), {U' ', attribute});

    if (exploding)
        explode(*w);
    wn_rebuild(w);
    if (w->window == nullptr) {
        delete w;
        return nullptr;
    }
    w->panel = new_panel(w->window);
    terminal_add_window(w);
    draw_frame(w);
    terminal_set_cursor({});
    terminal_flush();
    return w;
}

bool wn_title(wn_handle w, const char* text)
{
    if (w == nullptr || text == nullptr || w->snapshot)
        return false;
    const int length = static_cast<int>(std::strlen(text));
    if (length > w->outer_width)
        return false;
    const int start = w->outer_width / 2 - length / 2;
    for (int i = 0; i < length; ++i)
        set_cell(w, 0, start + i, static_cast<unsigned char>(text[i]), w->frame_attribute);
    terminal_set_cursor({});
    terminal_flush();
    return true;
}

bool wn_puts(wn_handle w, int row, int column, const char* text)
{
    return w != nullptr && put_text(w, row, column, text, w->attribute);
}

bool wn_putsa(wn_handle w, int row, int column, const char* text, int attribute)
{
    return put_text(w, row, column, text, attribute);
}

bool wn_putca(wn_handle w, int row, int column, char character, int attribute)
{
    const char text[2] = {character, '\0'};
    if (character == '\0')
        return false;
    return put_text(w, row, column, text, attribute);
}

bool wn_close(wn_handle w)
{
    if (w == nullptr)
        return false;
    terminal_remove_window(w);
    if (w->panel != nullptr)
        del_panel(w->panel);
    if (w->window != nullptr)
        delwin(w->window);
    if (!w->snapshot)
        terminal_set_cursor(w->cursor_at_open);
    delete w;
    terminal_flush();
    return true;
}

// Windows keep their own cells, so what can change a saved region is only
// what was painted straight onto the screen; restoring drops that paint and
// repaints the region from the windows, and puts the cursor back.
wn_handle wn_snapshot(int, int row, int column, int width, int height)
{
    if (!started)
        return nullptr;
    auto* w = new wn_window;
    w->snapshot = true;
    w->top = row;
    w->left = column;
    w->outer_width = width;
    w->outer_height = height;
    w->cursor_at_open = terminal_get_cursor();
    return w;
}

bool wn_restore(wn_handle snapshot)
{
    if (snapshot == nullptr || !snapshot->snapshot)
        return false;
    terminal_leave_console();
    terminal_drop_paint();
    terminal_set_cursor(snapshot->cursor_at_open);
    terminal_repaint();
    terminal_flush();
    delete snapshot;
    return true;
}

bool wn_shutdown()
{
    if (!started)
        return false;
    started = false;
    terminal_stop();
    return true;
}

} // namespace platform
