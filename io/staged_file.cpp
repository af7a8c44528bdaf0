#include "io/staged_file.h"

#include "io/path.h"
#include "io/write_all.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace io {

// A temporary file's path where a signal handler can find it: a list that
// changes only with the ending signals blocked.
struct staged_entry {
    staged_entry* previous = nullptr;
    staged_entry* next = nullptr;
    char* path = nullptr;
};

namespace {

staged_entry* staged_files = nullptr;
const char* program_name = "tallora";

constexpr int ending_signals[] = {SIGINT, SIGTERM, SIGHUP};

// Holds the ending signals back in this thread while it lives.
class endings_held {
public:
    endings_held()
    {
        sigset_t held;
        sigemptyset(&held);
        for (const int sig : ending_signals)
            sigaddset(&held, sig);
        pthread_sigmask(SIG_BLOCK, &held, &saved_);
    }
    ~endings_held() { pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }
    endings_held(const endings_held&) = delete;
    endings_held& operator=(const endings_held&) = delete;

private:
    sigset_t saved_;
};

staged_entry* remember(const std::string& path)
{
    auto* entry = new staged_entry;
    entry->path = new char[path.size() + 1];
    std::memcpy(entry->path, path.c_str(), path.size() + 1);
    const endings_held held;
    entry->next = staged_files;
    if (staged_files != nullptr)
        staged_files->previous = entry;
    staged_files = entry;
    return entry;
}

void forget(staged_entry* entry)
{
    if (entry == nullptr)
        return;
    {
        const endings_held held;
        if (entry->previous != nullptr)
            entry->previous->next = entry->next;
        else
            staged_files = entry->next;
        if (entry->next != nullptr)
            entry->next->previous = entry->previous;
    }
    delete[] entry->path;
    delete entry;
}

extern "C" void remove_and_end(int sig)
{
    const int saved_errno = errno;
    bool removed = false;
    for (staged_entry* entry = staged_files; entry != nullptr; entry = entry->next) {
        removed = ::unlink(entry->path) == 0 || removed;
    }
    if (removed) {
        constexpr char said[] = ": interrupted; unfinished output removed\n";
        [[maybe_unused]] const ssize_t a = ::write(STDERR_FILENO, program_name, std::strlen(program_name));
        [[maybe_unused]] const ssize_t b = ::write(STDERR_FILENO, said, sizeof said - 1);
    }
    errno = saved_errno;
    // As the signal would have ended the program.
    std::signal(sig, SIG_DFL);
    ::raise(sig);
}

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
      entry_(std::exchange(other.entry_, nullptr)), buffer_(std::move(other.buffer_)),
      fd_(std::exchange(other.fd_, -1)), error_(other.error_), written_out_(other.written_out_),
      links_work_(other.links_work_)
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
        // Made and noted with the ending signals held, so that an interrupt
        // finds every file there is.
        const endings_held held;
        // O_EXCL with a fresh name rather than mkstemp, so that the file gets
        // the permissions the umask allows, as a file created in place would.
        fd_ = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
        if (fd_ >= 0) {
            temporary_ = name;
            entry_ = remember(name);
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
        forget_temporary();
    discard();
    return error;
}

// A hard link cannot replace an existing name, so the first link that
// succeeds owns it.
int staged_file::claim_by_link(const std::string& path)
{
    const endings_held held;
    if (::link(temporary_.c_str(), path.c_str()) != 0)
        return errno;
    ::unlink(temporary_.c_str());
    forget_temporary();
    return 0;
}

// For file systems without hard links (FAT on a USB stick): an empty file
// made with O_EXCL holds the name until the rename fills it.
int staged_file::claim_by_placeholder(const std::string& path)
{
    // An interrupt between the placeholder and the rename would leave an
    // empty file under the name.
    const endings_held held;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0)
        return errno;
    ::close(fd);
    if (std::rename(temporary_.c_str(), path.c_str()) != 0) {
        const int error = errno;
        ::unlink(path.c_str());
        return error;
    }
    forget_temporary();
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
    forget_temporary();
    std::string().swap(buffer_);
}

void staged_file::forget_temporary()
{
    forget(std::exchange(entry_, nullptr));
    temporary_.clear();
}

void remove_staged_files() noexcept
{
    for (staged_entry* entry = staged_files; entry != nullptr; entry = entry->next)
        ::unlink(entry->path);
}

void remove_staged_files_on_signals(const char* program)
{
    program_name = program;
    for (const int sig : ending_signals) {
        struct sigaction old {};
        sigaction(sig, nullptr, &old);
        if (old.sa_handler == SIG_IGN)
            continue;
        struct sigaction action {};
        action.sa_handler = remove_and_end;
        sigemptyset(&action.sa_mask);
        for (const int other : ending_signals)
            sigaddset(&action.sa_mask, other);
        sigaction(sig, &action, nullptr);
    }
}

} // namespace io
