#include "printing/printer.h"

#include "io/path.h"
#include "printing/cups.h"
#include "printing/numbered_pdf.h"
#include "render/page_model.h"
#include "render/paper.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace printing {
namespace {

using namespace std::chrono_literals;

constexpr std::size_t file_buffer_size = 8192;
// How often a device that is not ready, or a FIFO without a reader, is
// tried again.
constexpr std::chrono::milliseconds retry_pause = 100ms;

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

// Waits through the stall watch, or plainly when there is none; false when
// the job is given up.
bool printer::wait_for(int fd, short events, std::chrono::milliseconds pause)
{
    const auto now = std::chrono::steady_clock::now();
    if (!stalled_) {
        stalled_ = true;
        stalled_since_ = now;
    }
    const auto stalled = std::chrono::duration_cast<std::chrono::milliseconds>(now - stalled_since_);
    if (watch_ != nullptr) {
        if (watch_->keep_waiting(fd, events, pause, stalled))
            return true;
        cancelled_ = true;
        return false;
    }
    if (fd >= 0) {
        struct pollfd ready {
            fd, events, 0
        };
        ::poll(&ready, 1, static_cast<int>(pause.count()));
    } else {
        std::this_thread::sleep_for(pause);
    }
    return true;
}

void printer::end_stall()
{
    if (stalled_ && watch_ != nullptr)
        watch_->printer_ready();
    stalled_ = false;
}

bool printer::still_names_open_file() const
{
    struct stat open_file {};
    struct stat named {};
    return ::fstat(fd_, &open_file) == 0 && ::stat(device_name_.c_str(), &named) == 0 &&
           open_file.st_dev == named.st_dev && open_file.st_ino == named.st_ino;
}

bool printer::open_device()
{
    if (fd_ >= 0 && device_name_ == target_.where && (checked_this_job_ || still_names_open_file())) {
        checked_this_job_ = true;
        return true;
    }
    close_device();
    device_name_ = target_.where;
    checked_this_job_ = true;
    // A reader that went away must give a write error, not end the program.
    std::signal(SIGPIPE, SIG_IGN);
    for (;;) {
        // Non-blocking, so that a FIFO nobody reads and a device that is
        // not ready keep the program waiting where the user can give up.
        const int fd = ::open(device_name_.c_str(),
                              O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
        if (fd >= 0) {
            struct stat status {};
            ::fstat(fd, &status);
            is_device_ = S_ISCHR(status.st_mode) || S_ISFIFO(status.st_mode);
            fd_ = fd;
            end_stall();
            return true;
        }
        if (errno == EINTR)
            continue;
        // ENXIO from a FIFO means that nobody reads it yet.
        struct stat status {};
        const bool fifo_without_reader =
            errno == ENXIO && ::stat(device_name_.c_str(), &status) == 0 && S_ISFIFO(status.st_mode);
        if (!fifo_without_reader) {
            fail(errno);
            return false;
        }
        if (!wait_for(-1, 0, retry_pause))
            return false;
    }
}

void printer::write_out(const char* bytes, std::size_t count)
{
    while (count > 0 && error_ == 0 && !cancelled_) {
        const ssize_t written = ::write(fd_, bytes, count);
        if (written > 0) {
            bytes += written;
            count -= static_cast<std::size_t>(written);
            end_stall();
        } else if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            wait_for(fd_, POLLOUT, retry_pause);
        } else if (written < 0 && errno != EINTR) {
            fail(errno);
        }
    }
}

void printer::start_job(const print_target& target, const render::pdf_info& info)
{
    target_ = target;
    info_ = info;
    job_bytes_.clear();
    error_ = 0;
    buffer_.clear();
    cancelled_ = false;
    stalled_ = false;
    checked_this_job_ = false;
}

void printer::write(const char* bytes, std::size_t count)
{
    if (cancelled_)
        return;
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
    if (target_.kind != target_kind::raw || fd_ < 0 || error_ != 0 || cancelled_)
        return;
    write_out(buffer_.data(), buffer_.size());
    buffer_.clear();
}

job_report printer::finish_raw()
{
    flush();
    if (cancelled_) {
        // What the device did not take is dropped with the descriptor.
        close_device();
        return {job_report::outcome::cancelled, device_name_, 0, "not ready"};
    }
    if (error_ != 0) {
        job_report report = failed(device_name_, std::strerror(error_));
        // A printer that failed is opened afresh for the next job.
        close_device();
        error_ = 0;
        return report;
    }
    if (fd_ >= 0 && !is_device_)
        return {job_report::outcome::appended, device_name_, 0, {}};
    return {job_report::outcome::delivered, device_name_, 0, {}};
}

// `automatic` falls back to a PDF file when CUPS has no printer to offer.
job_report printer::send_to_cups(const std::string& queue, const std::string& pdf, bool automatic)
{
    using result = cups_submission::result;
    const cups_submission sent = submit_to_cups(queue, pdf, watch_);
    if (automatic && (sent.outcome == result::no_server || sent.outcome == result::no_default))
        return save_pdf({}, pdf);
    const std::string name = sent.queue.empty() ? "cups" : sent.queue;
    const std::string silent = "CUPS server " + sent.server + " not responding";
    switch (sent.outcome) {
    case result::queued: return {job_report::outcome::queued, name, sent.job_id, {}};
    case result::no_server: return failed(name, "no CUPS server answers at " + sent.server);
    case result::no_default: return failed(name, "CUPS has no default printer");
    case result::no_printer: return failed(name, "no such printer on CUPS server " + sent.server);
    case result::not_responding: return failed(name, silent);
    case result::cancelled: cancelled_ = true; return {job_report::outcome::cancelled, name, 0, silent};
    case result::refused: break;
    }
    return failed(name, sent.reason.empty() ? "CUPS did not take the job" : sent.reason);
}

job_report printer::finish_pdf()
{
    const render::page_model sheets = render::interpret(job_bytes_);
    std::string pdf;
    std::string error;
    render::pdf_stream document(render::default_paper(), info_, [&pdf](std::string_view bytes) {
        pdf.append(bytes);
        return 0;
    });
    for (const render::page& sheet : sheets.pages) {
        if (!document.add(sheet, error))
            break;
    }
    if (!document.finish(error))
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
