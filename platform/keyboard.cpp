#include "platform/keyboard.h"

#include "key_table.h"
#include "keys/pc_key.h"
#include "platform/screen.h"
#include "terminal.h"

#include <cerrno>
#include <deque>

#include <poll.h>
#include <time.h>
#include <unistd.h>

namespace {

// Keys already translated but not yet taken.
std::deque<std::uint16_t> pending;

// Reads one event from the terminal, waiting for it or not, and turns it
// into PC key codes on `pending`. A resize is no key: it only redraws.
void fetch(bool wait)
{
    WINDOW* input = terminal_input();
    if (input == nullptr)
        return;
    wtimeout(input, wait ? -1 : 0);
    wint_t character = 0;
    const int kind = wget_wch(input, &character);
    if (kind == ERR)
        return;
    std::uint16_t code = pc_key::none;
    if (kind == KEY_CODE_YES) {
        if (character == KEY_RESIZE) {
            terminal_resized();
            return;
        }
        code = pc_key_for_curses_key(static_cast<int>(character));
        if (code == pc_key::none)
            return; // mouse reports and keys a PC keyboard does not have
    } else if (character == 0x1B) {
        // curses has already waited its escape delay: whatever follows at
        // once was sent together with the ESC, which is how Alt arrives.
        wtimeout(input, 0);
        wint_t next = 0;
        const int next_kind = wget_wch(input, &next);
        code = pc_key::esc;
        if (next_kind == OK && next < 0x80) {
            const std::uint16_t alt = pc_key_for_alt_char(static_cast<unsigned char>(next));
            if (alt != pc_key::none)
                code = alt;
            else
                unget_wch(static_cast<wchar_t>(next));
        } else if (next_kind == KEY_CODE_YES) {
            ungetch(static_cast<int>(next));
        } else if (next_kind == OK) {
            unget_wch(static_cast<wchar_t>(next));
        }
    } else if (character < 0x80) {
        code = pc_key_for_char(static_cast<unsigned char>(character));
    }
    // While the terminal is too small for the form only Esc gets through.
    if (!terminal_fits() && code != pc_key::esc)
        return;
    pending.push_back(code);
}

int milliseconds_to_next_second()
{
    struct timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<int>(1000 - now.tv_nsec / 1000000);
}

} // namespace

bool key_waiting()
{
    if (pending.empty()) {
        terminal_flush();
        fetch(false);
    }
    return !pending.empty();
}

std::uint16_t read_key()
{
    terminal_flush();
    while (pending.empty())
        fetch(true);
    const std::uint16_t code = pending.front();
    pending.pop_front();
    return code;
}

void wait_for_key_or_next_second()
{
    if (key_waiting())
        return;
    struct pollfd terminal {
        STDIN_FILENO, POLLIN, 0
    };
    // A signal such as a resize ends the wait early; the caller looks again.
    if (poll(&terminal, 1, milliseconds_to_next_second()) > 0)
        fetch(false);
}

void wait_for_key_or_descriptor(int fd, short events, int timeout_ms)
{
    terminal_flush();
    struct pollfd watched[2] = {{STDIN_FILENO, POLLIN, 0}, {fd, events, 0}};
    if (poll(watched, fd >= 0 ? 2 : 1, timeout_ms) <= 0 || (watched[0].revents & POLLIN) == 0)
        return;
    // Everything the terminal has sent so far, a key (or a resize) at a time.
    constexpr int most_at_once = 64;
    for (int i = 0; i < most_at_once; ++i) {
        struct pollfd terminal {
            STDIN_FILENO, POLLIN, 0
        };
        if (poll(&terminal, 1, 0) <= 0 || (terminal.revents & POLLIN) == 0)
            break;
        fetch(false);
    }
}

std::size_t keys_waiting() { return pending.size(); }

bool take_esc_after(std::size_t skip)
{
    for (std::size_t i = skip; i < pending.size(); ++i) {
        if (pending[i] == pc_key::esc) {
            pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(i));
            return true;
        }
    }
    return false;
}

void set_cursor(int row, int column)
{
    terminal_set_cursor({true, row, column});
    terminal_flush();
}
