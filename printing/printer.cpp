#include "printing/printer.h"

#include "io/path.h"
#include "io/write_all.h"
#include "printing/cups.h"
#include "printing/numbered_pdf.h"
#include "render/draw.h"
#include "render/page_model.h"
#include "render/paper.h"

#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace printing {
namespace {

constexpr std::size_t file_buffer_size = 8192;

job_report failed(std::string where, std::string reason)
{
    return {job_report::outcome::failed, std::move(where), 0, std::move(reason)};
}

// `directory` empty for the current directory.
job_report save_pdf(const std::string& directory, const std::string& pdf)
{
    int error = 0;
    const std::string name = publish_numbered_pdf(directory, pdf, error);
    if (name.empty())
        return failed(directory.empty() ? "the current directory" : directory, std::strerror(error));
    return {job_report::outcome::saved, io::join_path(directory, name), 0, {}};
}

// `automatic` falls back to a PDF file when CUPS has no printer to offer.
job_report send_to_cups(const std::string& queue, const std::string& pdf, bool automatic)
{
    using result = cups_submission::result;
    const cups_submission sent = submit_to_cups(queue, pdf);
    if (automatic && (sent.outcome == result::no_server || sent.outcome == result::no_printer))
        return save_pdf({}, pdf);
    const std::string name = sent.queue.empty() ? "cups" : sent.queue;
    switch (sent.outcome) {
    case result::queued: return {job_report::outcome::queued, name, sent.job_id, {}};
    case result::no_server: return failed(name, "no CUPS server answers at " + sent.server);
    case result::no_printer:
    case result::refused: break;
    }
    return failed(name, sent.reason.empty() ? "CUPS did not take the job" : sent.reason);
}

} // namespace

printer::~printer() { close_device(); }

void printer::close_device()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

void printer::fail(int error)
{
    if (error_ == 0)
        error_ = error;
}

bool printer::open_device()
{
    if (fd_ >= 0 && device_name_ == target_.where)
        return true;
    close_device();
    device_name_ = target_.where;
    // A reader that went away must give a write error, not end the program.
    std::signal(SIGPIPE, SIG_IGN);
    int fd;
    while ((fd = ::open(device_name_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666)) <
               0 &&
           errno == EINTR) {}
    if (fd < 0) {
        fail(errno);
        return false;
    }
    struct stat status {};
    fstat(fd, &status);
    is_device_ = S_ISCHR(status.st_mode) || S_ISFIFO(status.st_mode);
    fd_ = fd;
    return true;
}

void printer::write_out(const char* bytes, std::size_t count)
{
    if (error_ == 0)
        fail(io::write_all(fd_, bytes, count));
}

void printer::start_job(const print_target& target, const render::pdf_info& info)
{
    target_ = target;
    info_ = info;
    job_bytes_.clear();
    error_ = 0;
    buffer_.clear();
}

void printer::write(const char* bytes, std::size_t count)
{
    if (target_.kind != target_kind::raw) {
        job_bytes_.append(bytes, count);
        return;
    }
    // After a failure the job runs its course, but nothing more is tried.
    if (error_ != 0 || !open_device())
        return;
    if (is_device_) {
        write_out(bytes, count);
        return;
    }
    buffer_.append(bytes, count);
    if (buffer_.size() >= file_buffer_size)
        flush();
}

void printer::flush()
{
    if (target_.kind != target_kind::raw || fd_ < 0 || error_ != 0)
        return;
    write_out(buffer_.data(), buffer_.size());
    buffer_.clear();
}

job_report printer::finish_raw()
{
    flush();
    if (error_ == 0)
        return {};
    job_report report = failed(device_name_, std::strerror(error_));
    // A printer that failed is opened afresh for the next job.
    close_device();
    error_ = 0;
    return report;
}

job_report printer::finish_pdf()
{
    const render::page_model sheets = render::interpret(job_bytes_);
    std::string pdf;
    std::string error;
    if (!render::render_pdf(sheets, render::default_paper(), pdf, error, info_))
        return failed({}, error);
    if (target_.kind == target_kind::directory)
        return save_pdf(target_.where, pdf);
    const bool automatic = target_.kind == target_kind::automatic;
    return send_to_cups(automatic ? std::string() : target_.where, pdf, automatic);
}

job_report printer::finish_job()
{
    job_report report = target_.kind == target_kind::raw ? finish_raw() : finish_pdf();
    job_bytes_.clear();
    job_bytes_.shrink_to_fit();
    return report;
}

} // namespace printing
