#include "platform/printer.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char* default_printer = "tallora.prn";

struct raw_printer {
    std::string name;  // as the user gave it, for messages
    int fd = -1;
    bool is_device = false;
    std::string buffer; // block buffering for files
    int error = 0;      // the first failure of the current job
};

raw_printer printer;

std::string printer_name()
{
    const char* name = std::getenv("TALLORA_PRINTER");
    return name != nullptr && *name != '\0' ? name : default_printer;
}

void fail(int error)
{
    if (printer.error == 0)
        printer.error = error;
}

bool open_printer()
{
    if (printer.fd >= 0)
        return true;
    printer.name = printer_name();
    // A reader that went away must give a write error, not end the program.
    std::signal(SIGPIPE, SIG_IGN);
    int fd;
    while ((fd = ::open(printer.name.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY,
                        0666)) < 0 &&
           errno == EINTR) {
    }
    if (fd < 0) {
        fail(errno);
        return false;
    }
    struct stat status {};
    fstat(fd, &status);
    printer.is_device = S_ISCHR(status.st_mode) || S_ISFIFO(status.st_mode);
    printer.fd = fd;
    return true;
}

void write_out(const char* bytes, std::size_t count)
{
    while (count > 0 && printer.error == 0) {
        const ssize_t written = ::write(printer.fd, bytes, count);
        if (written < 0) {
            if (errno != EINTR)
                fail(errno);
            continue;
        }
        bytes += written;
        count -= static_cast<std::size_t>(written);
    }
}

} // namespace

void printer_start_job()
{
    printer.error = 0;
    printer.buffer.clear();
}

void printer_write(const char* bytes, std::size_t count)
{
    // After a failure the job runs its course, but nothing more is tried.
    if (printer.error != 0 || !open_printer())
        return;
    if (printer.is_device) {
        write_out(bytes, count);
        return;
    }
    printer.buffer.append(bytes, count);
    if (printer.buffer.size() >= 8192)
        printer_flush();
}

void printer_flush()
{
    if (printer.fd < 0 || printer.error != 0)
        return;
    write_out(printer.buffer.data(), printer.buffer.size());
    printer.buffer.clear();
}

std::string printer_finish_job()
{
    printer_flush();
    if (printer.error == 0)
        return {};
    std::string message = "Cannot print to " + printer.name + ": " + std::strerror(printer.error);
    // A printer that failed is opened afresh for the next job.
    if (printer.fd >= 0) {
        ::close(printer.fd);
        printer.fd = -1;
    }
    printer.error = 0;
    return message;
}
