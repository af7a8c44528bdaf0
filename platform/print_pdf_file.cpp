#include "platform/print_pdf_file.h"

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

namespace printing {
namespace {

constexpr int last_number = 999999;

std::string in_directory(const std::string& directory, const std::string& name)
{
    if (directory.empty())
        return name;
    return directory.back() == '/' ? directory + name : directory + "/" + name;
}

// Answers 0 or the errno of the failure.
int write_all(int fd, std::string_view data)
{
    while (!data.empty()) {
        const ssize_t written = ::write(fd, data.data(), data.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        data.remove_prefix(static_cast<std::size_t>(written));
    }
    return 0;
}

// A new file beside the numbered ones, with `pdf` in it and on the disk.
// Answers 0 or the errno of the failure; on failure nothing is left behind.
int write_temporary(const std::string& directory, std::string_view pdf, std::string& path)
{
    static unsigned serial = 0;
    int fd = -1;
    for (int attempt = 0; fd < 0; ++attempt) {
        path = in_directory(directory, ".tallora-" + std::to_string(::getpid()) + "-" +
                                           std::to_string(++serial) + ".pdf.tmp");
        // O_EXCL rather than mkstemp, so the file gets the permissions the
        // umask gives any new file.
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
        if (fd < 0 && (errno != EEXIST || attempt == 100))
            return errno;
    }
    int error = write_all(fd, pdf);
    if (error == 0 && ::fsync(fd) != 0)
        error = errno;
    if (::close(fd) != 0 && error == 0 && errno != EINTR)
        error = errno;
    if (error != 0)
        ::unlink(path.c_str());
    return error;
}

enum class claim { done, taken, no_links, failed };

// A hard link cannot replace an existing name, so the first link that
// succeeds owns the number.
claim claim_by_link(const std::string& temporary, const std::string& target)
{
    if (::link(temporary.c_str(), target.c_str()) == 0) {
        ::unlink(temporary.c_str());
        return claim::done;
    }
    switch (errno) {
    case EEXIST: return claim::taken;
    case EPERM:
    case ENOTSUP:
    case ENOSYS:
    case EMLINK: return claim::no_links;
    default: return claim::failed;
    }
}

// For file systems without hard links (FAT on a USB stick): an empty file
// made with O_EXCL holds the number until the rename fills it.
claim claim_by_placeholder(const std::string& temporary, const std::string& target)
{
    const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0)
        return errno == EEXIST ? claim::taken : claim::failed;
    ::close(fd);
    if (::rename(temporary.c_str(), target.c_str()) == 0)
        return claim::done;
    const int error = errno;
    ::unlink(target.c_str());
    errno = error;
    return claim::failed;
}

} // namespace

std::string numbered_pdf_name(int number)
{
    char name[32];
    std::snprintf(name, sizeof name, "tallora-%03d.pdf", number);
    return name;
}

std::string publish_numbered_pdf(const std::string& directory, std::string_view pdf, int& error_number)
{
    std::string temporary;
    error_number = write_temporary(directory, pdf, temporary);
    if (error_number != 0)
        return {};
    claim (*attempt)(const std::string&, const std::string&) = claim_by_link;
    for (int number = 1; number <= last_number;) {
        const std::string name = numbered_pdf_name(number);
        switch (attempt(temporary, in_directory(directory, name))) {
        case claim::done: return name;
        case claim::taken: ++number; break;
        case claim::no_links: attempt = claim_by_placeholder; break;
        case claim::failed:
            error_number = errno;
            ::unlink(temporary.c_str());
            return {};
        }
    }
    error_number = EEXIST;
    ::unlink(temporary.c_str());
    return {};
}

} // namespace printing
