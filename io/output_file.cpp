#include "io/output_file.h"

#include "io/path.h"
#include "io/write_all.h"

#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

namespace io {
namespace {

// As many links as the kernel follows before it gives up with ELOOP.
constexpr int max_link_hops = 40;

// The path that a chain of symbolic links starting at `path` ends in: an
// existing file that is no link, or a name that does not exist yet. Answers
// 0 or the errno.
int resolve_links(std::string& path)
{
    for (int hop = 0; hop < max_link_hops; ++hop) {
        struct stat status {};
        if (::lstat(path.c_str(), &status) != 0)
            return errno == ENOENT ? 0 : errno;
        if (!S_ISLNK(status.st_mode))
            return 0;
        char target[PATH_MAX];
        const ssize_t length = ::readlink(path.c_str(), target, sizeof target);
        if (length < 0)
            return errno;
        if (static_cast<std::size_t>(length) == sizeof target)
            return ENAMETOOLONG;
        const std::string_view link(target, static_cast<std::size_t>(length));
        path = link.substr(0, 1) == "/" ? std::string(link) : join_path(split_path(path).directory, link);
    }
    return ELOOP;
}

} // namespace

output_file::~output_file() { discard(); }

int output_file::open(const std::string& path)
{
    discard();
    error_ = 0;
    staged_ = false;
    if (path == "-") {
        fd_ = standard_output_fd;
        return 0;
    }
    // stat follows links the way open would, including the ones in /proc
    // that name no path, such as /dev/stdout on a pipe.
    struct stat status {};
    const bool exists = ::stat(path.c_str(), &status) == 0;
    if (!exists && errno != ENOENT)
        return errno;
    if (exists && S_ISDIR(status.st_mode))
        return EISDIR;
    if (exists && !S_ISREG(status.st_mode)) {
        int fd;
        while ((fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC)) < 0 && errno == EINTR) {}
        if (fd < 0)
            return errno;
        fd_ = fd;
        return 0;
    }
    std::string target = path;
    if (const int error = resolve_links(target); error != 0)
        return error;
    // rename() would replace a file that the user may not write, as long as
    // the directory is writable; open() would refuse it.
    if (exists && ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)
        return errno;
    if (const int error = file_.open(target); error != 0)
        return error;
    if (exists) {
        if (const int error = file_.set_permissions(status.st_mode & 0777); error != 0) {
            file_.discard();
            return error;
        }
    }
    staged_ = true;
    return 0;
}

int output_file::write(std::string_view bytes)
{
    if (error_ != 0)
        return error_;
    if (staged_)
        return error_ = file_.write(bytes);
    if (fd_ < 0)
        return error_ = EBADF;
    return error_ = write_all(fd_, bytes.data(), bytes.size());
}

int output_file::commit()
{
    if (error_ != 0) {
        discard();
        return error_;
    }
    if (staged_) {
        staged_ = false;
        return error_ = file_.publish();
    }
    if (fd_ < 0)
        return error_ = EBADF;
    if (fd_ != standard_output_fd && ::close(std::exchange(fd_, -1)) != 0 && errno != EINTR)
        return error_ = errno;
    fd_ = -1;
    return 0;
}

void output_file::discard()
{
    file_.discard();
    if (fd_ >= 0 && fd_ != standard_output_fd)
        ::close(fd_);
    fd_ = -1;
    staged_ = false;
}

} // namespace io
