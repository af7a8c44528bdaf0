#include "io/output_file.h"

#include "io/path.h"
#include "io/write_all.h"

#include <cerrno>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace io {
namespace {

// Small writes (cairo hands over a few bytes at a time) are gathered.
constexpr std::size_t buffer_size = 64 * 1024;
// As many links as the kernel follows in one path.
constexpr int most_links = 40;

int read_link(const std::string& path, std::string& target)
{
    std::vector<char> buffer(256);
    for (;;) {
        const ssize_t n = ::readlink(path.c_str(), buffer.data(), buffer.size());
        if (n < 0)
            return errno;
        if (static_cast<std::size_t>(n) < buffer.size()) {
            target.assign(buffer.data(), static_cast<std::size_t>(n));
            return 0;
        }
        buffer.resize(buffer.size() * 2);
    }
}

// What opening the file for writing would say, without changing it.
int writable(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return errno;
    ::close(fd);
    return 0;
}

} // namespace

int follow_links(const std::string& path, std::string& target)
{
    target = path;
    for (int links = 0;; ++links) {
        struct stat st {};
        if (::lstat(target.c_str(), &st) != 0)
            return errno == ENOENT ? 0 : errno;
        if (!S_ISLNK(st.st_mode))
            return 0;
        if (links == most_links)
            return ELOOP;
        std::string next;
        if (const int error = read_link(target, next); error != 0)
            return error;
        target = next.starts_with('/') ? next : split_path(target).directory + next;
    }
}

output_file::output_file(output_file&& other) noexcept
    : kind_(other.kind_), destination_(std::move(other.destination_)), staged_(std::move(other.staged_)),
      fd_(std::exchange(other.fd_, -1)), buffer_(std::move(other.buffer_)), error_(other.error_),
      finished_(other.finished_), committed_(other.committed_)
{
}

output_file::~output_file() { discard(); }

int output_file::open(const std::string& path)
{
    discard();
    error_ = 0;
    finished_ = false;
    committed_ = false;
    destination_ = path;
    if (path == "-") {
        kind_ = kind::standard_output;
        fd_ = STDOUT_FILENO;
        return 0;
    }
    // stat follows every link, the kernel's own (/dev/stdout, /proc/self/fd)
    // too, so devices and FIFOs are opened by the name given.
    struct stat st {};
    const bool exists = ::stat(path.c_str(), &st) == 0;
    if (!exists && errno != ENOENT)
        return errno;
    if (exists && S_ISDIR(st.st_mode))
        return EISDIR;
    if (exists && !S_ISREG(st.st_mode)) {
        kind_ = kind::stream;
        fd_ = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        return fd_ < 0 ? errno : 0;
    }
    kind_ = kind::file;
    if (const int error = follow_links(path, destination_); error != 0)
        return error;
    if (exists) {
        if (const int error = writable(destination_); error != 0)
            return error;
    }
    if (const int error = staged_.open(destination_); error != 0)
        return error;
    if (exists)
        staged_.take_owner_and_mode(st.st_uid, st.st_gid, st.st_mode);
    return 0;
}

int output_file::flush()
{
    if (error_ == 0)
        error_ = write_all(fd_, buffer_.data(), buffer_.size());
    buffer_.clear();
    return error_;
}

int output_file::write(std::string_view bytes)
{
    if (error_ != 0)
        return error_;
    if (finished_)
        return error_ = EBADF;
    if (kind_ == kind::file)
        return error_ = staged_.write(bytes);
    if (fd_ < 0)
        return error_ = EBADF;
    if (buffer_.size() + bytes.size() > buffer_size) {
        if (flush() == 0 && bytes.size() >= buffer_size)
            return error_ = write_all(fd_, bytes.data(), bytes.size());
    }
    if (error_ == 0)
        buffer_.append(bytes);
    return error_;
}

int output_file::finish_writing()
{
    if (finished_ || error_ != 0)
        return error_;
    finished_ = true;
    if (kind_ == kind::file)
        return error_ = staged_.finish_writing();
    flush();
    std::string().swap(buffer_);
    if (kind_ == kind::stream) {
        // A close interrupted by a signal has still closed the file.
        if (::close(std::exchange(fd_, -1)) != 0 && error_ == 0 && errno != EINTR)
            error_ = errno;
    }
    return error_;
}

int output_file::commit()
{
    if (const int error = finish_writing(); error != 0)
        return error;
    if (kind_ == kind::file && !committed_) {
        committed_ = true;
        error_ = staged_.publish();
    }
    return error_;
}

void output_file::discard()
{
    staged_.discard();
    if (kind_ == kind::stream && fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    std::string().swap(buffer_);
}

} // namespace io
