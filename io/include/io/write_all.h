// Writing to a file descriptor until every byte is out.
#pragma once

#include <cstddef>

namespace io {

// Writes all `size` bytes, going on after short writes and interruptions by
// signals. Answers 0, or the errno of the write that failed. Safe to call
// from a signal handler.
int write_all(int fd, const void* data, std::size_t size);

} // namespace io
