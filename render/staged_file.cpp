/*
 * Output goes to a hidden, uniquely named file in the target's own directory, and a rename puts
 * that file in the target's place once its content has been flushed and closed without error.
 * open() creates the file, callers write through stream(), and commit() or discard() ends the
 * work. A null stream_ means nothing is open and an empty temporary_ means nothing is left to
 * remove; the destructor relies on both.
 */
#include "render/staged_file.h"

#include <cerrno>
#include <cstring>
#include <random>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace render {
namespace {

std::string failure(const std::string& target, int error_number)
{
    return "cannot write " + target + ": " + std::strerror(error_number);
}

} // namespace

staged_file::staged_file(staged_file&& other) noexcept
    : target_(std::move(other.target_)), temporary_(std::move(other.temporary_)),
      stream_(std::exchange(other.stream_, nullptr))
{
    // A moved-from string may still hold its text, and then the destructor of `other` would unlink
    // the file that now belongs to this object.
    other.temporary_.clear();
}

staged_file::~staged_file() { discard(); }

bool staged_file::open(const std::string& target, std::string& error)
{
    discard();
    target_ = target;
    const auto slash = target.rfind('/');
    const std::string directory = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    if (base.empty()) {
        error = failure(target, EISDIR);
        return false;
    }
    // O_EXCL with a fresh name instead of mkstemp, so that the file gets the
    // permissions the umask allows, as a file created in place would.
    std::random_device entropy;
    // Only a name already taken leads to another attempt; other errors end the loop at once.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = directory + "." + base + "." + std::to_string(getpid()) + "-" +
                                 std::to_string(entropy()) + ".tmp";
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            error = failure(target, errno);
            return false;
        }
        stream_ = fdopen(fd, "wb");
        if (!stream_) {
            // close() and unlink() may change errno, so the reason is kept first.
            const int saved = errno;
            ::close(fd);
            ::unlink(name.c_str());
            error = failure(target, saved);
            return false;
        }
        temporary_ = name;
        return true;
    }
    error = failure(target, EEXIST);
    return false;
}

bool staged_file::commit(std::string& error)
{
    if (!stream_) {
        error = failure(target_, EBADF);
        return false;
    }
    errno = 0;
    int problem = 0;
    if (std::fflush(stream_) != 0 || std::ferror(stream_))
        problem = errno ? errno : EIO;
    // The stream is closed even after a failed flush, and stream_ becomes null first so that
    // discard() cannot close it again. The earlier error is the one reported.
    if (std::fclose(std::exchange(stream_, nullptr)) != 0 && problem == 0)
        problem = errno;
    if (problem == 0 && std::rename(temporary_.c_str(), target_.c_str()) != 0)
        problem = errno;
    if (problem != 0) {
        error = failure(target_, problem);
        ::unlink(temporary_.c_str());
        temporary_.clear();
        return false;
    }
    temporary_.clear();
    return true;
}

void staged_file::discard()
{
    if (stream_)
        std::fclose(std::exchange(stream_, nullptr));
    if (!temporary_.empty())
        ::unlink(temporary_.c_str());
    temporary_.clear();
}

} // namespace render
