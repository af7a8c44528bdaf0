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

// Closes a descriptor when it goes.
struct descriptor {
    int fd = -1;
    ~descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// Follows the links at the end of `path`, each seen by `check` (the link's
// path and lstat) before it is followed, which may refuse it with an errno.
template <class Check>
int walk_links(const std::string& path, std::string& target, Check check)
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
        if (const int error = check(target, st); error != 0)
            return error;
        std::string next;
        if (const int error = read_link(target, next); error != 0)
            return error;
        target = next.starts_with('/') ? next : split_path(target).directory + next;
    }
}

// The kernel's rule (fs/namei.c, may_follow_link).
int follow_allowed(const std::string& link, const struct stat& st)
{
    const std::string directory = split_path(link).directory;
    struct stat folder {};
    // A directory that cannot be looked at is left for the open to report.
    if (::stat(directory.empty() ? "." : directory.c_str(), &folder) != 0)
        return 0;
    constexpr mode_t shared = S_ISVTX | S_IWOTH;
    if ((folder.st_mode & shared) != shared || st.st_uid == ::geteuid() || st.st_uid == folder.st_uid)
        return 0;
    return EACCES;
}

} // namespace

int follow_links(const std::string& path, std::string& target)
{
    return walk_links(path, target, [](const std::string&, const struct stat&) { return 0; });
}

int check_links_in_shared_folders(const std::string& path)
{
    std::string target;
    return walk_links(path, target, follow_allowed);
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
    // The kernel's rule for links in shared folders holds even where the
    // system leaves it off.
    if (const int error = check_links_in_shared_folders(path); error != 0)
        return error;
    // The kernel follows every link, its own (/dev/stdout, /proc/self/fd)
    // too, under its protections; devices and FIFOs are opened by the name
    // given. A link to nowhere is ENOENT, like no file at all.
    struct stat st {};
    const descriptor found{::open(path.c_str(), O_PATH | O_CLOEXEC)};
    const bool exists = found.fd >= 0;
    if (!exists && errno != ENOENT)
        return errno;
    if (exists && ::fstat(found.fd, &st) != 0)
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
    if (!exists)
        return staged_.open(destination_);
    // The file the kernel found is replaced in the directory that holds it:
    // that directory, and the name in it, must still be that file.
    const path_parts parts = split_path(destination_);
    const descriptor directory{
        ::open(parts.directory.empty() ? "." : parts.directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)};
    if (directory.fd < 0)
        return errno;
    struct stat named {};
    if (::fstatat(directory.fd, parts.name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0)
        return errno;
    if (named.st_dev != st.st_dev || named.st_ino != st.st_ino)
        return EAGAIN;
    // What opening the file for writing would say, without changing it.
    const descriptor writable{::openat(directory.fd, parts.name.c_str(),
                                       O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW)};
    if (writable.fd < 0)
        return errno;
    if (const int error = staged_.open_in(directory.fd, destination_); error != 0)
        return error;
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

int commit_together(std::span<output_file> files, std::size_t& failed)
{
    std::vector<staged_file*> staged;
    std::vector<std::size_t> index;
    int error = 0;
    for (failed = 0; failed < files.size(); ++failed) {
        output_file& file = files[failed];
        if ((error = file.finish_writing()) != 0)
            break;
        if (file.kind_ == output_file::kind::file && !file.committed_) {
            file.committed_ = true;
            staged.push_back(&file.staged_);
            index.push_back(failed);
        }
    }
    if (error == 0) {
        std::size_t which = 0;
        if ((error = publish_together(staged, which)) != 0)
            failed = index[which];
    }
    for (output_file& file : files)
        file.discard();
    return error;
}

int output_file::commit()
{
    if (kind_ == kind::file && !committed_ && error_ == 0) {
        // Published straight from the open file: a new one never has a name
        // until it is whole.
        finished_ = true;
        committed_ = true;
        return error_ = staged_.publish();
    }
    if (const int error = finish_writing(); error != 0)
        return error;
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
