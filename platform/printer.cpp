#include "platform/printer.h"

#include "platform/print_cups.h"
#include "platform/print_pdf_file.h"
#include "platform/print_target.h"
#include "render/draw.h"
#include "render/page_model.h"
#include "render/paper.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using printing::target_kind;

// The width of the form's message row.
constexpr std::size_t message_width = 76;

struct raw_printer {
    std::string name; // as the user gave it, for messages
    int fd = -1;
    bool is_device = false;
    std::string buffer; // block buffering for files
    int error = 0;      // the first failure of the current job
};

raw_printer printer;

struct print_job {
    printing::print_target target;
    std::string bytes; // the whole job, for targets that get a PDF
};

print_job job;

// "LEAD NAME TAIL" within the message row: a name too long loses its
// beginning, so the end of a path, the file name, stays readable.
std::string fit_message(const std::string& lead, const std::string& name, const std::string& tail)
{
    const std::size_t fixed = lead.size() + tail.size();
    if (fixed + name.size() <= message_width || fixed + 3 >= message_width)
        return lead + name + tail;
    return lead + "..." + name.substr(name.size() - (message_width - fixed - 3)) + tail;
}

std::string cannot_print(const std::string& name, const std::string& reason)
{
    return fit_message("Cannot print to ", name, ": " + reason);
}

void close_printer()
{
    if (printer.fd >= 0)
        ::close(printer.fd);
    printer.fd = -1;
}

void fail(int error)
{
    if (printer.error == 0)
        printer.error = error;
}

bool open_printer()
{
    if (printer.fd >= 0 && printer.name == job.target.where)
        return true;
    close_printer();
    printer.name = job.target.where;
    // A reader that went away must give a write error, not end the program.
    std::signal(SIGPIPE, SIG_IGN);
    int fd;
    while ((fd = ::open(printer.name.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666)) <
               0 &&
           errno == EINTR) {}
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

void raw_write(const char* bytes, std::size_t count)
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

std::string raw_finish()
{
    printer_flush();
    if (printer.error == 0)
        return {};
    std::string message = cannot_print(printer.name, std::strerror(printer.error));
    // A printer that failed is opened afresh for the next job.
    close_printer();
    printer.error = 0;
    return message;
}

// `directory` empty for the current directory.
std::string save_pdf(const std::string& directory, const std::string& pdf)
{
    int error = 0;
    const std::string name = printing::publish_numbered_pdf(directory, pdf, error);
    if (name.empty())
        return cannot_print(directory.empty() ? "the current directory" : directory, std::strerror(error));
    if (directory.empty())
        return fit_message("Printed to ", name, "");
    return fit_message("Printed to ", directory.back() == '/' ? directory + name : directory + "/" + name,
                       "");
}

// `automatic` falls back to a PDF file when CUPS has no printer to offer.
std::string send_to_cups(const std::string& queue, const std::string& pdf, bool automatic)
{
    using result = printing::cups_submission::result;
    const printing::cups_submission sent = printing::submit_to_cups(queue, pdf);
    if (automatic && (sent.outcome == result::no_server || sent.outcome == result::no_printer))
        return save_pdf({}, pdf);
    const std::string name = sent.queue.empty() ? "cups" : sent.queue;
    switch (sent.outcome) {
    case result::queued:
        return fit_message("Sent to printer ", name, " as job " + std::to_string(sent.job_id));
    case result::no_server: return cannot_print(name, "no CUPS server answers at " + sent.server);
    case result::no_printer:
    case result::refused: break;
    }
    return cannot_print(name, sent.reason.empty() ? "CUPS did not take the job" : sent.reason);
}

std::string pdf_finish()
{
    const render::page_model sheets = render::interpret(job.bytes);
    std::string pdf;
    std::string error;
    if (!render::render_pdf(sheets, render::default_paper(), pdf, error))
        return "Cannot print: " + error;
    if (job.target.kind == target_kind::directory)
        return save_pdf(job.target.where, pdf);
    const bool automatic = job.target.kind == target_kind::automatic;
    return send_to_cups(automatic ? std::string() : job.target.where, pdf, automatic);
}

} // namespace

void printer_start_job()
{
    job.target = printing::choose_print_target(std::getenv("TALLORA_PRINTER"));
    job.bytes.clear();
    printer.error = 0;
    printer.buffer.clear();
}

void printer_write(const char* bytes, std::size_t count)
{
    if (job.target.kind == target_kind::raw)
        raw_write(bytes, count);
    else
        job.bytes.append(bytes, count);
}

void printer_flush()
{
    if (job.target.kind != target_kind::raw || printer.fd < 0 || printer.error != 0)
        return;
    write_out(printer.buffer.data(), printer.buffer.size());
    printer.buffer.clear();
}

std::string printer_finish_job()
{
    std::string message = job.target.kind == target_kind::raw ? raw_finish() : pdf_finish();
    job.bytes.clear();
    job.bytes.shrink_to_fit();
    return message;
}
