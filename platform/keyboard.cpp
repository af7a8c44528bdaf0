#include "platform/keyboard.h"

#include "keys/key_parse.h"
#include "keys/pc_key.h"
#include "platform/input_wait.h"
#include "platform/screen.h"
#include "terminal.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <deque>
#include <optional>
#include <string_view>

#include <poll.h>
#include <time.h>
#include <unistd.h>

namespace platform {

namespace {

using steady = std::chrono::steady_clock;

// Keys already translated but not yet taken.
std::deque<std::uint16_t> pending;
// Bytes from the terminal not yet made into keys: the start of an escape
// sequence whose rest may still come, or a string being dropped.
keys::key_decoder unread;
steady::time_point last_byte;

// How far apart the bytes of one escape sequence may arrive, and so how long
// a lone Esc waits to be sure it is one: ESCDELAY milliseconds, as curses
// programs take it, or 50.
std::chrono::milliseconds escape_delay()
{
    static const std::chrono::milliseconds delay = [] {
        const char* text = std::getenv("ESCDELAY");
        if (text != nullptr && *text != '\0') {
            char* end = nullptr;
            errno = 0;
            const long value = std::strtol(text, &end, 10);
            if (*end == '\0' && errno == 0 && value >= 0 && value <= INT_MAX)
                return std::chrono::milliseconds(value);
        }
        return std::chrono::milliseconds(50);
    }();
    return delay;
}

bool delay_passed() { return steady::now() - last_byte >= escape_delay(); }

// Keys from the bytes read so far. While the terminal is too small for the
// form only Esc gets through; the console takes any key.
void make_keys()
{
    while (const std::optional<keys::parsed_key> k = unread.next(delay_passed(), terminal_unicode())) {
        if (k->what == keys::parsed_key::kind::key &&
            (terminal_fits() || terminal_in_console() || k->code == pc_key::esc))
            pending.push_back(k->code);
    }
}

// Reads what the terminal has sent; called once poll finds it readable. End
// of input or an error there means the terminal has gone.
void read_terminal()
{
    char bytes[256];
    for (;;) {
        const ssize_t count = ::read(STDIN_FILENO, bytes, sizeof bytes);
        if (count > 0) {
            unread.add(std::string_view(bytes, static_cast<std::size_t>(count)));
            last_byte = steady::now();
            return;
        }
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        terminal_lost();
    }
}

int milliseconds_until(steady::time_point when)
{
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(when - steady::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, INT_MAX));
}

int milliseconds_to_next_second()
{
    struct timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<int>(1000 - now.tv_nsec / 1000000);
}

} // namespace

input_event wait_for_input(int fd, short events, int timeout_milliseconds, std::size_t keys_known)
{
    const bool forever = timeout_milliseconds < 0;
    const steady::time_point deadline =
        steady::now() + std::chrono::milliseconds(forever ? 0 : timeout_milliseconds);
    for (;;) {
        terminal_catch_up();
        make_keys();
        if (pending.size() > keys_known)
            return input_event::key;
        int wait = forever ? -1 : milliseconds_until(deadline);
        if (unread.waiting()) {
            const int rest = milliseconds_until(last_byte + escape_delay());
            wait = wait < 0 ? rest : std::min(wait, rest);
        }
        struct pollfd watched[3] = {
            {STDIN_FILENO, POLLIN, 0},
            {terminal_wake_fd(), POLLIN, 0},
            {fd, events, 0},
        };
        // A signal (a resize) ends the wait early; the loop looks again.
        const int ready = poll(watched, fd < 0 ? 2 : 3, wait);
        if (ready > 0 && watched[0].revents != 0) {
            if ((watched[0].revents & POLLNVAL) != 0)
                terminal_lost();
            read_terminal();
        }
        if (ready > 0 && fd >= 0 && watched[2].revents != 0) {
            make_keys();
            return pending.size() > keys_known ? input_event::key : input_event::descriptor;
        }
        if (!forever && steady::now() >= deadline) {
            make_keys();
            return pending.size() > keys_known ? input_event::key : input_event::timeout;
        }
    }
}

void settle_keys()
{
    terminal_catch_up();
    make_keys();
    while (unread.waiting()) {
        wait_for_input(-1, 0, milliseconds_until(last_byte + escape_delay()), pending.size());
        make_keys();
    }
}

bool key_waiting()
{
    if (pending.empty()) {
        terminal_flush();
        wait_for_input(-1, 0, 0);
        // A key begun is a key waiting: Esc typed ahead is known for Esc
        // only once the escape delay has passed without more bytes.
        if (pending.empty() && unread.waiting())
            wait_for_input(-1, 0, milliseconds_until(last_byte + escape_delay()));
    }
    return !pending.empty();
}

std::uint16_t read_key()
{
    terminal_flush();
    while (pending.empty())
        wait_for_input(-1, 0, -1);
    const std::uint16_t code = pending.front();
    pending.pop_front();
    return code;
}

void wait_for_key_or_next_second()
{
    if (key_waiting())
        return;
    wait_for_input(-1, 0, milliseconds_to_next_second());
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

} // namespace platform
