#include "device.h"

#include "sigpipe.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace printing {
namespace {

using namespace std::chrono_literals;

constexpr std::size_t file_buffer_size = 8192;
// How often a device that is not ready, or a FIFO without a reader, is
// tried again.
constexpr std::chrono::milliseconds retry_pause = 100ms;
// When a device takes nothing, a piece this small is offered: a pipe takes
// it as soon as its reader has made that much room, so a reader that is
// slow but steady is seen to take bytes.
constexpr std::size_t small_piece = 64;

// What ends a sheet that a job left part way: the line, double width, the
// sheet. A line feed first, so that an escape sequence cut off part way
// takes it as its parameter rather than anything that follows.
constexpr char sheet_end[] = "\n\r\x1bW\0\f";

// The terminal the program is shown on is no printer: its bytes would land
// on the screen.
bool is_our_terminal(int fd)
{
    if (!::isatty(fd))
        return false;
    struct stat device {};
    if (::fstat(fd, &device) != 0)
        return false;
    for (int standard = 0; standard <= 2; ++standard) {
        struct stat other {};
        if (::isatty(standard) && ::fstat(standard, &other) == 0 && other.st_rdev == device.st_rdev)
            return true;
    }
    const int controlling = ::open("/dev/tty", O_RDONLY | O_NOCTTY | O_CLOEXEC);
    if (controlling < 0)
        return false;
    struct stat other {};
    const bool same = ::fstat(controlling, &other) == 0 && other.st_rdev == device.st_rdev;
    ::close(controlling);
    return same;
}

} // namespace

int device::open_with(const std::string& path, int flags, waiter& wait)
{
    close();
    error_ = 0;
    for (;;) {
        // Non-blocking, so that a FIFO nobody reads and a device that is
        // not ready keep the program waiting where the user can give up.
        const int fd = ::open(path.c_str(), flags | O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
        if (fd >= 0) {
            if (is_our_terminal(fd)) {
                ::close(fd);
                return is_our_terminal_error;
            }
            struct stat status {};
            ::fstat(fd, &status);
            is_file_ = S_ISREG(status.st_mode);
            fd_ = fd;
            owned_ = true;
            wait.progress();
            return 0;
        }
        if (errno == EINTR)
            continue;
        // ENXIO from a FIFO means that nobody reads it yet.
        const int error = errno;
        struct stat status {};
        const bool fifo_without_reader =
            error == ENXIO && ::stat(path.c_str(), &status) == 0 && S_ISFIFO(status.st_mode);
        if (!fifo_without_reader)
            return error;
        if (!wait.wait(-1, 0, retry_pause))
            return ECANCELED;
    }
}

std::string device_failure(int error)
{
    if (error == is_our_terminal_error)
        return "it is a terminal; use a file or a pipe";
    if (error == nothing_there_error)
        return "no such file (a folder of PDFs ends in /)";
    return std::strerror(error);
}

bool names_raw_file(const std::string& path)
{
    std::string extension = path.size() >= 4 ? path.substr(path.size() - 4) : std::string();
    for (char& c : extension)
        c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    return extension == ".prn";
}

int device::open_to_append(const std::string& path, waiter& wait)
{
    const bool may_make = names_raw_file(path);
    const int error = open_with(path, may_make ? O_APPEND | O_CREAT : O_APPEND, wait);
    struct stat status {};
    if (error == ENOENT && !may_make && ::lstat(path.c_str(), &status) != 0 && errno == ENOENT)
        return nothing_there_error;
    return error;
}

int device::open_stream(const std::string& path, waiter& wait)
{
    if (path != "-")
        return open_with(path, 0, wait);
    close();
    error_ = 0;
    if (is_our_terminal(STDOUT_FILENO))
        return is_our_terminal_error;
    struct stat status {};
    if (::fstat(STDOUT_FILENO, &status) != 0)
        return errno;
    fd_ = STDOUT_FILENO;
    owned_ = false;
    is_file_ = false;
    return 0;
}

bool device::still_named_by(const std::string& path) const
{
    struct stat open_file {};
    struct stat named {};
    return fd_ >= 0 && ::fstat(fd_, &open_file) == 0 && ::stat(path.c_str(), &named) == 0 &&
           open_file.st_dev == named.st_dev && open_file.st_ino == named.st_ino;
}

void device::close()
{
    if (fd_ >= 0 && owned_)
        ::close(fd_);
    fd_ = -1;
    buffer_.clear();
    is_file_ = false;
}

namespace {

// The bytes waiting in a pipe or FIFO that its reader has not taken yet;
// -1 for a device that does not say.
long queued_bytes(int fd)
{
    int queued = 0;
    return ::ioctl(fd, FIONREAD, &queued) == 0 ? queued : -1;
}

} // namespace

int device::write_out(std::string_view bytes, waiter& wait)
{
    const sigpipe_guard guard;
    bool tried_small = false;
    // A pipe's reader may be taking bytes while there is no room yet for
    // more (a pipe of one page frees room only once the page is read
    // whole): what it holds going down is progress too.
    long queued = -1;
    while (!bytes.empty() && error_ == 0) {
        // After a refusal, a small piece: whether any room was made.
        const std::size_t piece = tried_small ? std::min(bytes.size(), small_piece) : bytes.size();
        const ssize_t written = ::write(fd_, bytes.data(), piece);
        if (written > 0) {
            const std::string_view taken = bytes.substr(0, static_cast<std::size_t>(written));
            sheets_this_job_ += static_cast<std::size_t>(std::count(taken.begin(), taken.end(), '\f'));
            bytes.remove_prefix(static_cast<std::size_t>(written));
            sent_this_job_ = true;
            tried_small = false;
            wait.progress();
        } else if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!tried_small) {
                tried_small = true;
                continue;
            }
            tried_small = false;
            const long now_queued = queued_bytes(fd_);
            if (queued >= 0 && now_queued >= 0 && now_queued < queued)
                wait.progress();
            queued = now_queued;
            if (!wait.wait(fd_, POLLOUT, retry_pause))
                error_ = ECANCELED;
        } else if (written < 0 && errno != EINTR) {
            error_ = errno;
        }
    }
    return error_;
}

int device::write(std::string_view bytes, waiter& wait)
{
    if (error_ != 0)
        return error_;
    if (sheet_unfinished_ && !bytes.empty()) {
        if (write_out(std::string_view(sheet_end, sizeof sheet_end - 1), wait) != 0)
            return error_;
        sheet_unfinished_ = false;
        // What ends the old sheet is no part of this job.
        sent_this_job_ = false;
        sheets_this_job_ = 0;
    }
    if (!is_file_)
        return write_out(bytes, wait);
    buffer_.append(bytes);
    return buffer_.size() >= file_buffer_size ? flush(wait) : 0;
}

int device::flush(waiter& wait)
{
    if (error_ == 0 && !buffer_.empty())
        write_out(buffer_, wait);
    buffer_.clear();
    return error_;
}

void device::start_job()
{
    error_ = 0;
    sent_this_job_ = false;
    sheets_this_job_ = 0;
    job_start_ = -1;
    if (is_file_) {
        struct stat status {};
        if (::fstat(fd_, &status) == 0)
            job_start_ = static_cast<long long>(status.st_size);
    }
}

void device::end_job(bool whole)
{
    buffer_.clear();
    if (whole)
        return;
    if (is_file_ && job_start_ >= 0) {
        // Nothing half written stays in a file.
        while (::ftruncate(fd_, static_cast<off_t>(job_start_)) != 0 && errno == EINTR) {}
    } else if (!is_file_ && sent_this_job_) {
        sheet_unfinished_ = true;
    }
}

} // namespace printing
