/*
 * Writes a whole buffer to a descriptor, resuming after short writes, and returns 0 or an errno
 * value.
 */
#include "io/write_all.h"

#include <cerrno>

#include <unistd.h>

namespace io {

int write_all(int fd, const void* data, std::size_t size)
{
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = ::write(fd, bytes, size);
        if (written < 0) {
            // Interrupted before any byte went out, so the same range is retried.
            if (errno == EINTR)
                continue;
            return errno;
        }
        // No errno comes with zero, and retrying could loop forever.
        if (written == 0)
            return EIO;
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return 0;
}

} // namespace io
