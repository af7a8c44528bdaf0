#include "cups_connection.h"
#include "destination.h"
#include "device.h"
#include "io/output_file.h"
#include "io/path.h"
#include "io/staged_file.h"
#include "io/write_all.h"
#include "pdf_document.h"
#include "printing/cups.h"
#include "printing/numbered_pdf.h"
#include "sigpipe.h"
#include "waiter.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace printing {
namespace {

// A device, FIFO or file that gets the raw bytes appended.
class raw_destination final : public destination {
public:
    raw_destination(std::string path, waiter& wait) : path_(std::move(path)), wait_(wait) {}

    void start_job(const document_info&, const std::optional<sheet_label>&, const job_options&) override
    {
        error_ = 0;
        checked_ = false;
        started_ = false;
    }

    void write(std::string_view bytes) override
    {
        if (error_ != 0 || wait_.cancelled() || !ready())
            return;
        error_ = device_.write(bytes, wait_);
    }

    void flush() override
    {
        if (error_ == 0 && started_)
            error_ = device_.flush(wait_);
    }

    job_report finish_job() override
    {
        flush();
        if (started_)
            device_.end_job(error_ == 0 && !wait_.cancelled());
        if (wait_.cancelled() || error_ == ECANCELED) {
            // What the device did not take is dropped with the descriptor.
            device_.close();
            return cancelled(path_, not_ready);
        }
        if (error_ != 0) {
            // A printer that failed is opened afresh for the next job.
            device_.close();
            return failed(path_, device_failure(error_));
        }
        if (device_.is_open() && device_.is_file())
            return {job_report::outcome::appended, path_, 0, {}};
        return {job_report::outcome::delivered, path_, 0, {}};
    }

    std::optional<std::size_t> sheets_sent() const override
    {
        return started_ ? device_.sheets_this_job() : 0;
    }

private:
    // Opens the device at the job's first byte, again when the path no
    // longer names the file that is open.
    bool ready()
    {
        if (!device_.is_open() || (!checked_ && !device_.still_named_by(path_))) {
            error_ = device_.open_to_append(path_, wait_);
            if (error_ != 0)
                return false;
        }
        checked_ = true;
        if (!started_) {
            device_.start_job();
            started_ = true;
        }
        return true;
    }

    std::string path_;
    waiter& wait_;
    device device_;
    int error_ = 0;
    bool checked_ = false; // whether the path still names the open file, this job
    bool started_ = false; // the device has begun this job
};

} // namespace

std::unique_ptr<destination> make_raw_destination(std::string path, waiter& wait)
{
    return std::make_unique<raw_destination>(std::move(path), wait);
}

} // namespace printing
