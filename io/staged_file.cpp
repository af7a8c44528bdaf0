#include "io/staged_file.h"

#include "io/path.h"
#include "io/write_all.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace io {

// What a signal handler must undo: a staged file (its hidden name, or none
// while it has no name and goes with the process), or a file published that
// is not yet kept (its name, and the hidden name of the file it replaced,
// if any). The list changes only with the ending signals blocked.
struct staged_entry {
    staged_entry* previous = nullptr;
    staged_entry* next = nullptr;
    int directory = -1;
    char* hidden = nullptr;
    char* published = nullptr; // the name given; nullptr while staged
};

namespace {

staged_entry* staged_files = nullptr;
const char* program_name = "tallora";

// Faults end the program where they happen; blocking them would not hold
// them back.
constexpr int fault_signals[] = {SIGILL, SIGTRAP, SIGABRT, SIGBUS, SIGFPE, SIGSEGV, SIGSYS};
// Every other signal whose default action ends the program, real-time ones
// aside. SIGXFSZ is not among them: a write past the size limit fails.
constexpr int request_signals[] = {SIGHUP,  SIGINT,    SIGQUIT, SIGUSR1,   SIGUSR2, SIGPIPE, SIGALRM,
                                   SIGTERM, SIGSTKFLT, SIGXCPU, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR};

bool is_fault(int sig)
{
    for (const int fault : fault_signals)
        if (fault == sig)
            return true;
    return false;
}

// Every signal but the faults.
sigset_t endings()
{
    sigset_t set;
    sigfillset(&set);
    for (const int sig : fault_signals)
        sigdelset(&set, sig);
    return set;
}

// Holds the ending signals back in this thread while it lives.
class endings_held {
public:
    endings_held()
    {
        const sigset_t held = endings();
        pthread_sigmask(SIG_BLOCK, &held, &saved_);
    }
    ~endings_held() { pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }
    endings_held(const endings_held&) = delete;
    endings_held& operator=(const endings_held&) = delete;

private:
    sigset_t saved_;
};

char* copy_of(const std::string& text)
{
    if (text.empty())
        return nullptr;
    auto* copy = new char[text.size() + 1];
    std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

staged_entry* remember(int directory, const std::string& hidden)
{
    auto* entry = new staged_entry;
    entry->directory = directory;
    entry->hidden = copy_of(hidden);
    const endings_held held;
    entry->next = staged_files;
    if (staged_files != nullptr)
        staged_files->previous = entry;
    staged_files = entry;
    return entry;
}

// Changes what an entry says, as one step for a signal handler.
void update(staged_entry* entry, const std::string& hidden, const std::string& published)
{
    char* new_hidden = copy_of(hidden);
    char* new_published = copy_of(published);
    {
        const endings_held held;
        std::swap(entry->hidden, new_hidden);
        std::swap(entry->published, new_published);
    }
    delete[] new_hidden;
    delete[] new_published;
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
    delete[] entry->hidden;
    delete[] entry->published;
    delete entry;
}

// Safe in a signal handler. Answers whether there was anything to undo.
bool undo_everything() noexcept
{
    bool undone = false;
    for (staged_entry* entry = staged_files; entry != nullptr; entry = entry->next) {
        if (entry->published == nullptr)
            undone =
                entry->hidden == nullptr || ::unlinkat(entry->directory, entry->hidden, 0) == 0 || undone;
        else if (entry->hidden != nullptr)
            undone = ::renameat(entry->directory, entry->hidden, entry->directory, entry->published) == 0 ||
                     undone;
        else
            undone = ::unlinkat(entry->directory, entry->published, 0) == 0 || undone;
    }
    return undone;
}

struct sigaction previous_actions[NSIG];

extern "C" void remove_and_end(int sig, siginfo_t* info, void*)
{
    const int saved_errno = errno;
    if (undo_everything()) {
        constexpr char said[] = ": interrupted; unfinished output removed\n";
        [[maybe_unused]] const ssize_t a = ::write(STDERR_FILENO, program_name, std::strlen(program_name));
        [[maybe_unused]] const ssize_t b = ::write(STDERR_FILENO, said, sizeof said - 1);
    }
    staged_files = nullptr;
    errno = saved_errno;
    if (is_fault(sig)) {
        // Whoever had the fault before (the default action, or a
        // sanitizer's report) gets it; one the kernel raised comes back by
        // itself when the instruction runs again.
        sigaction(sig, &previous_actions[sig], nullptr);
        if (info != nullptr && info->si_code > 0)
            return;
    } else {
        // As the signal would have ended the program.
        std::signal(sig, SIG_DFL);
    }
    ::raise(sig);
}

// Past the file size limit a write fails with EFBIG once this has run. A
// handler rather than SIG_IGN, so that programs started later get the
// default back.
extern "C" void write_fails_instead(int) {}

// One descriptor for each directory that staged files use, however many
// files wait there (a PNG page each).
struct open_directory {
    int fd;
    dev_t device;
    ino_t inode;
    int users;
};
std::vector<open_directory> open_directories;

// Takes `fd`, a directory just opened: answers it, or the descriptor
// already open for that directory, closing `fd`.
int share_directory(int fd)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return fd;
    for (open_directory& open : open_directories) {
        if (open.device == st.st_dev && open.inode == st.st_ino) {
            ::close(fd);
            ++open.users;
            return open.fd;
        }
    }
    open_directories.push_back({fd, st.st_dev, st.st_ino, 1});
    return fd;
}

void release_directory(int fd)
{
    for (auto open = open_directories.begin(); open != open_directories.end(); ++open) {
        if (open->fd == fd) {
            if (--open->users == 0) {
                ::close(fd);
                open_directories.erase(open);
            }
            return;
        }
    }
    ::close(fd);
}

// Small writes (cairo hands over a few bytes at a time) are gathered.
constexpr std::size_t buffer_size = 64 * 1024;

// ".NAME-PID-N.EXT.tmp" for "NAME.EXT".
std::string hidden_name(const std::string& name)
{
    static unsigned serial = 0;
    const std::size_t dot = name.rfind('.');
    const bool has_extension = dot != std::string::npos && dot > 0;
    const std::string stem = has_extension ? name.substr(0, dot) : name;
    const std::string extension = has_extension ? name.substr(dot) : "";
    return "." + stem + "-" + std::to_string(::getpid()) + "-" + std::to_string(++serial) + extension +
           ".tmp";
}

// The name through which a file without one gets one.
std::string proc_path(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// What O_TMPFILE answers where the file system or the kernel cannot do it.
bool anonymous_files_unsupported(int error)
{
    return error == EOPNOTSUPP || error == EISDIR || error == EINVAL || error == ENOSYS;
}

// Hard links are not there (FAT on a USB stick).
bool links_unsupported(int error)
{
    return error == EPERM || error == ENOTSUP || error == ENOSYS || error == EMLINK;
}

} // namespace

staged_file::staged_file(staged_file&& other) noexcept
    : target_(std::move(other.target_)), name_(std::move(other.name_)),
      temporary_(std::exchange(other.temporary_, {})), backup_(std::exchange(other.backup_, {})),
      directory_(std::exchange(other.directory_, -1)), entry_(std::exchange(other.entry_, nullptr)),
      buffer_(std::move(other.buffer_)), fd_(std::exchange(other.fd_, -1)),
      anonymous_(std::exchange(other.anonymous_, false)), error_(other.error_), synced_(other.synced_),
      written_out_(other.written_out_), published_(std::exchange(other.published_, false)),
      links_work_(other.links_work_)
{
}

staged_file::~staged_file() { discard(); }

int staged_file::open(const std::string& target)
{
    discard();
    target_ = target;
    const path_parts parts = split_path(target);
    if (parts.name.empty())
        return EISDIR;
    directory_ =
        ::open(parts.directory.empty() ? "." : parts.directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (directory_ < 0)
        return errno;
    directory_ = share_directory(directory_);
    name_ = parts.name;
    return create();
}

int staged_file::open_in(int directory, const std::string& target)
{
    discard();
    target_ = target;
    name_ = split_path(target).name;
    if (name_.empty())
        return EISDIR;
    directory_ = ::fcntl(directory, F_DUPFD_CLOEXEC, 0);
    if (directory_ < 0)
        return errno;
    directory_ = share_directory(directory_);
    return create();
}

int staged_file::create()
{
    error_ = 0;
    synced_ = false;
    written_out_ = false;
    {
        // Noted as it is made, so that an interrupt always says that output
        // under way is gone.
        const endings_held held;
        fd_ = ::openat(directory_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        if (fd_ >= 0 && ::access(proc_path(fd_).c_str(), F_OK) == 0) {
            anonymous_ = true;
            entry_ = remember(directory_, {});
            return 0;
        }
    }
    if (fd_ >= 0)
        ::close(std::exchange(fd_, -1));
    else if (!anonymous_files_unsupported(errno))
        return errno;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = hidden_name(name_);
        // Made and noted with the ending signals held, so that an interrupt
        // finds every file there is.
        const endings_held held;
        // O_EXCL with a fresh name rather than mkstemp, so that the file gets
        // the permissions the umask allows, as a file created in place would.
        fd_ = ::openat(directory_, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
        if (fd_ >= 0) {
            temporary_ = name;
            entry_ = remember(directory_, name);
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
    synced_ = false;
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

// Everything written so far onto the disk; the file stays open.
int staged_file::write_out()
{
    if (error_ != 0 || synced_)
        return error_;
    if (fd_ < 0)
        return error_ = EBADF;
    error_ = write_all(fd_, buffer_.data(), buffer_.size());
    std::string().swap(buffer_);
    if (error_ == 0 && ::fsync(fd_) != 0)
        error_ = errno;
    synced_ = error_ == 0;
    return error_;
}

int staged_file::link_anonymous(const std::string& name)
{
    if (::linkat(AT_FDCWD, proc_path(fd_).c_str(), directory_, name.c_str(), AT_SYMLINK_FOLLOW) != 0)
        return errno;
    return 0;
}

// A file without a name gets a hidden one, so that it can wait closed.
int staged_file::name_hidden()
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = hidden_name(name_);
        const endings_held held;
        const int error = link_anonymous(name);
        if (error == 0) {
            temporary_ = name;
            anonymous_ = false;
            update(entry_, name, {});
            return 0;
        }
        if (error != EEXIST)
            return error;
    }
    return EEXIST;
}

int staged_file::finish_writing()
{
    if (written_out_ || error_ != 0)
        return error_;
    if (write_out() == 0 && anonymous_)
        error_ = name_hidden();
    // A close interrupted by a signal has still closed the file.
    if (::close(std::exchange(fd_, -1)) != 0 && error_ == 0 && errno != EINTR)
        error_ = errno;
    written_out_ = error_ == 0;
    return error_;
}

int staged_file::publish()
{
    if (anonymous_ && fd_ >= 0 && write_out() == 0) {
        // A new name is made in one step, with nothing hidden on the way.
        const endings_held held;
        const int error = link_anonymous(name_);
        if (error != EEXIST) {
            if (error == 0)
                forget_temporary();
            discard();
            return error;
        }
    }
    int error = finish_writing();
    if (error == 0 && ::renameat(directory_, temporary_.c_str(), directory_, name_.c_str()) != 0)
        error = errno;
    if (error == 0)
        forget_temporary();
    discard();
    return error;
}

// A hard link cannot replace an existing name, so the first link that
// succeeds owns it.
int staged_file::claim_by_link(const std::string& name)
{
    const endings_held held;
    if (anonymous_) {
        if (const int error = link_anonymous(name); error != 0)
            return error;
    } else {
        if (::linkat(directory_, temporary_.c_str(), directory_, name.c_str(), 0) != 0)
            return errno;
        ::unlinkat(directory_, temporary_.c_str(), 0);
    }
    forget_temporary();
    return 0;
}

// For file systems without hard links (FAT on a USB stick): an empty file
// made with O_EXCL holds the name until the rename fills it.
int staged_file::claim_by_placeholder(const std::string& name)
{
    if (const int error = finish_writing(); error != 0)
        return error;
    // An interrupt between the placeholder and the rename would leave an
    // empty file under the name.
    const endings_held held;
    const int fd =
        ::openat(directory_, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0)
        return errno;
    ::close(fd);
    if (::renameat(directory_, temporary_.c_str(), directory_, name.c_str()) != 0) {
        const int error = errno;
        ::unlinkat(directory_, name.c_str(), 0);
        return error;
    }
    forget_temporary();
    return 0;
}

int staged_file::publish_new(const std::string& path)
{
    const std::string name = split_path(path).name;
    // A file without a name is linked while it is still open; one that
    // waits closed has its hidden name.
    if (const int error = anonymous_ && fd_ >= 0 ? write_out() : finish_writing(); error != 0)
        return error;
    if (links_work_) {
        const int error = claim_by_link(name);
        if (error == 0)
            discard();
        if (!links_unsupported(error))
            return error;
        links_work_ = false;
    }
    const int error = claim_by_placeholder(name);
    if (error == 0)
        discard();
    return error;
}

int staged_file::publish_undoably()
{
    if (const int error = finish_writing(); error != 0)
        return error;
    const endings_held held;
    // The file replaced stays whole under a second, hidden name.
    std::string backup;
    struct stat st {};
    if (::fstatat(directory_, name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(st.st_mode)) {
        backup = hidden_name(name_);
        if (::linkat(directory_, name_.c_str(), directory_, backup.c_str(), 0) != 0) {
            const int error = errno;
            if (!links_unsupported(error))
                return error;
            // Without hard links it moves aside, for the moment of the rename.
            if (::renameat(directory_, name_.c_str(), directory_, backup.c_str()) != 0)
                return errno;
        }
    }
    if (::renameat(directory_, temporary_.c_str(), directory_, name_.c_str()) != 0) {
        const int error = errno;
        if (!backup.empty() && ::renameat(directory_, backup.c_str(), directory_, name_.c_str()) != 0)
            ::unlinkat(directory_, backup.c_str(), 0);
        return error;
    }
    temporary_.clear();
    backup_ = backup;
    published_ = true;
    update(entry_, backup, name_);
    return 0;
}

void staged_file::keep_published()
{
    if (!published_)
        return;
    if (!backup_.empty())
        ::unlinkat(directory_, backup_.c_str(), 0);
    published_ = false;
    forget_temporary();
}

void staged_file::undo_published()
{
    if (!published_)
        return;
    if (!backup_.empty())
        ::renameat(directory_, backup_.c_str(), directory_, name_.c_str());
    else
        ::unlinkat(directory_, name_.c_str(), 0);
    published_ = false;
    forget_temporary();
}

void staged_file::discard()
{
    undo_published();
    if (fd_ >= 0)
        ::close(std::exchange(fd_, -1));
    if (!temporary_.empty())
        ::unlinkat(directory_, temporary_.c_str(), 0);
    forget_temporary();
    if (directory_ >= 0)
        release_directory(std::exchange(directory_, -1));
    anonymous_ = false;
    std::string().swap(buffer_);
}

void staged_file::forget_temporary()
{
    forget(std::exchange(entry_, nullptr));
    temporary_.clear();
    backup_.clear();
}

int publish_together(std::span<staged_file* const> files, std::size_t& failed)
{
    int error = 0;
    failed = 0;
    for (staged_file* file : files) {
        if ((error = file->finish_writing()) != 0)
            break;
        ++failed;
    }
    std::size_t published = 0;
    while (error == 0 && published < files.size()) {
        if ((error = files[published]->publish_undoably()) != 0)
            failed = published;
        else
            ++published;
    }
    {
        // All kept, or all undone, without a signal in between.
        const endings_held held;
        for (std::size_t i = 0; i < published; ++i) {
            if (error == 0)
                files[i]->keep_published();
            else
                files[i]->undo_published();
        }
    }
    for (staged_file* file : files)
        file->discard();
    return error;
}

void remove_staged_files() noexcept { undo_everything(); }

void remove_staged_files_on_signals(const char* program)
{
    program_name = program;
    struct sigaction action {};
    action.sa_sigaction = remove_and_end;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    action.sa_mask = endings();
    const auto take = [&action](int sig) {
        struct sigaction old {};
        sigaction(sig, nullptr, &old);
        const bool ours = (old.sa_flags & SA_SIGINFO) != 0 && old.sa_sigaction == remove_and_end;
        if (ours || ((old.sa_flags & SA_SIGINFO) == 0 && old.sa_handler == SIG_IGN))
            return;
        previous_actions[sig] = old;
        sigaction(sig, &action, nullptr);
    };
    for (const int sig : request_signals)
        take(sig);
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig)
        take(sig);
    for (const int sig : fault_signals)
        take(sig);
    struct sigaction size_limit {};
    sigaction(SIGXFSZ, nullptr, &size_limit);
    if ((size_limit.sa_flags & SA_SIGINFO) == 0 && size_limit.sa_handler == SIG_DFL) {
        size_limit.sa_handler = write_fails_instead;
        sigemptyset(&size_limit.sa_mask);
        size_limit.sa_flags = 0;
        sigaction(SIGXFSZ, &size_limit, nullptr);
    }
}

} // namespace io
