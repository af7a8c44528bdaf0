#include "io/staged_file.h"

#include "io/path.h"
#include "io/write_all.h"

#include <cerrno>
#include <cstdio>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace io {
namespace {

// Small writes (cairo hands over a few bytes at a time) are gathered.
constexpr std::size_t buffer_size = 64 * 1024;

std::string temporary_name(const std::string& target, unsigned serial)
{
    const path_parts parts = split_path(target);
    const std::size_t dot = parts.name.rfind('.');
    const bool has_extension = dot != std::string::npos && dot > 0;
    const std::string stem = has_extension ? parts.name.substr(0, dot) : parts.name;
    const std::string extension = has_extension ? parts.name.substr(dot) : "";
    return parts.directory + "." + stem + "-" + std::to_string(::getpid()) + "-" + std::to_string(serial) +
           extension + ".tmp";
}

} // namespace

staged_file::staged_file(staged_file&& other) noexcept
    : target_(std::move(other.target_)), temporary_(std::exchange(other.temporary_, {})),
      buffer_(std::move(other.buffer_)), fd_(std::exchange(other.fd_, -1)), error_(other.error_),
      written_out_(other.written_out_), links_work_(other.links_work_)
{
}

staged_file::~staged_file() { discard(); }

int staged_file::open(const std::string& target)
{
    static unsigned serial = 0;
    discard();
    target_ = target;
    error_ = 0;
    written_out_ = false;
    if (split_path(target).name.empty())
        return EISDIR;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = temporary_name(target, ++serial);
        // O_EXCL with a fresh name rather than mkstemp, so that the file gets
        // the permissions the umask allows, as a file created in place would.
        fd_ = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
        if (fd_ >= 0) {
            temporary_ = name;
            return 0;
        }
        if (errno != EEXIST)
            return errno;
    }
    return EEXIST;
}

int staged_file::write(std::string_view bytes)
{
    if (error_ != 0)
        return error_;
    if (fd_ < 0)
        return error_ = EBADF;
    if (buffer_.size() + bytes.size() > buffer_size) {
        error_ = write_all(fd_, buffer_.data(), buffer_.size());
        buffer_.clear();
        if (error_ == 0 && bytes.size() >= buffer_size)
            return error_ = write_all(fd_, bytes.data(), bytes.size());
    }
    if (error_ == 0)
        buffer_.append(bytes);
    return error_;
}

void staged_file::take_owner_and_mode(uid_t owner, gid_t group, mode_t mode)
{
    if (fd_ < 0)
        return;
    // Only root may give a file away; anyone may pass it to a group of
    // theirs. Failing either leaves the file ours, which is no fault.
    if (::fchown(fd_, owner, group) != 0) {
        [[maybe_unused]] const int ignored = ::fchown(fd_, static_cast<uid_t>(-1), group);
    }
    ::fchmod(fd_, mode & 0777);
}

int staged_file::finish_writing()
{
    if (written_out_ || error_ != 0)
        return error_;
    if (fd_ < 0)
        return error_ = EBADF;
    error_ = write_all(fd_, buffer_.data(), buffer_.size());
    std::string().swap(buffer_);
    if (error_ == 0 && ::fsync(fd_) != 0)
        error_ = errno;
    // A close interrupted by a signal has still closed the file.
    if (::close(std::exchange(fd_, -1)) != 0 && error_ == 0 && errno != EINTR)
        error_ = errno;
    written_out_ = error_ == 0;
    return error_;
}

int staged_file::publish()
{
    int error = finish_writing();
    if (error == 0 && std::rename(temporary_.c_str(), target_.c_str()) != 0)
        error = errno;
    if (error == 0)
        temporary_.clear();
    discard();
    return error;
}

// A hard link cannot replace an existing name, so the first link that
// succeeds owns it.
int staged_file::claim_by_link(const std::string& path)
{
    if (::link(temporary_.c_str(), path.c_str()) != 0)
        return errno;
    ::unlink(temporary_.c_str());
    temporary_.clear();
    return 0;
}

// For file systems without hard links (FAT on a USB stick): an empty file
// made with O_EXCL holds the name until the rename fills it.
int staged_file::claim_by_placeholder(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0)
        return errno;
    ::close(fd);
    if (std::rename(temporary_.c_str(), path.c_str()) != 0) {
        const int error = errno;
        ::unlink(path.c_str());
        return error;
    }
    temporary_.clear();
    return 0;
}

int staged_file::publish_new(const std::string& path)
{
    if (const int error = finish_writing(); error != 0)
        return error;
    if (links_work_) {
        const int error = claim_by_link(path);
        switch (error) {
        case EPERM:
        case ENOTSUP:
        case ENOSYS:
        case EMLINK: links_work_ = false; break;
        default: return error;
        }
    }
    return claim_by_placeholder(path);
}

void staged_file::discard()
{
    if (fd_ >= 0)
        ::close(std::exchange(fd_, -1));
    if (!temporary_.empty())
        ::unlink(temporary_.c_str());
    temporary_.clear();
    std::string().swap(buffer_);
}

} // namespace io
