// Waiting on the keyboard together with one more file descriptor, such as a
// printer that is slow to take bytes. While it waits the screen follows
// resizes, and a terminal that goes away ends the program.
#pragma once

#include <cstddef>

namespace platform {

enum class input_event {
    key,        // a key is waiting (read it with read_key)
    descriptor, // the descriptor is ready for `events`
    timeout,
};

// Waits until a key is waiting, `fd` is ready for `events` (poll(2) event
// bits), or `timeout_milliseconds` have passed (never, when negative). A
// negative `fd` waits on the keyboard alone. A key already waiting is
// reported first, except the first `keys_known` of them: those the caller
// has seen already, so that only a new key ends the wait.
input_event wait_for_input(int fd, short events, int timeout_milliseconds, std::size_t keys_known = 0);

} // namespace platform
