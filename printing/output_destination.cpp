/*
 * Puts all jobs of a run into one output: a stream written as the bytes come, or a file committed
 * at the end of the run. Bytes go from `write` through the PDF document, or directly, to `put`,
 * which picks the device or the file. The first error stays for the rest of the run, so later
 * writes do nothing and each later report repeats it.
 */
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

// -o: every job of the run into one output.
class output_destination final : public destination {
public:
    output_destination(const print_target& target, waiter& wait)
        : path_(target.where), shown_(shown_name(target)), pdf_(target.kind == target_kind::output_pdf),
          wait_(wait)
    {
    }

    void start_job(const document_info& info, const std::optional<sheet_label>& label,
                   const job_options&) override
    {
        // The output opens with the first job, whose `info` serves the whole PDF; later jobs only
        // change the label.
        if (!opened_) {
            opened_ = true;
            open();
            if (pdf_)
                document_.emplace(info, [this](std::string_view bytes) { return put(bytes); });
        }
        if (document_)
            document_->start_job(label);
        if (stream_)
            device_.start_job();
    }

    void write(std::string_view bytes) override
    {
        if (failed())
            return;
        // The result of `feed` can be dropped, because a failure leaves its text in `reason_` or
        // its errno in `error_`.
        if (pdf_)
            document_->feed(bytes, reason_);
        else
            put(bytes);
    }

    void flush() override
    {
        if (!failed() && stream_)
            error_ = device_.flush(wait_);
    }

    job_report finish_job() override
    {
        // Flushing before the report lets a late device error count against this job.
        flush();
        if (stream_)
            device_.end_job(!failed());
        if (const auto report = failure())
            return *report;
        // A file, and a PDF anywhere, is whole only at the end of the run.
        if (stream_ && !pdf_)
            return {job_report::outcome::delivered, shown_, 0, {}};
        return {job_report::outcome::pending, shown_, 0, {}};
    }

    job_report finish_run() override
    {
        // Finishing the document still sends bytes through `put`, so it must come before the flush
        // or commit. After a failure the file is not committed.
        if (pdf_ && !failed())
            document_->finish(reason_);
        if (!failed())
            error_ = stream_ ? device_.flush(wait_) : file_.commit();
        if (const auto report = failure())
            return *report;
        return {stream_ ? job_report::outcome::delivered : job_report::outcome::saved, shown_, 0, {}};
    }

private:
    void open()
    {
        // A device, FIFO or standard output is written into as the bytes
        // come, with the same patience as any printer; anything else is a
        // file written whole.
        struct stat status {};
        // `stat` follows links, so a link to a device streams. A path that does not exist yet,
        // such as a new "class.prn", counts as a file.
        stream_ = path_ == "-" || (::stat(path_.c_str(), &status) == 0 && !S_ISREG(status.st_mode) &&
                                   !S_ISDIR(status.st_mode));
        // A link another user left in a shared folder leads nowhere.
        error_ = path_ == "-" ? 0 : io::check_links_in_shared_folders(path_);
        if (error_ == 0)
            error_ = stream_ ? device_.open_stream(path_, wait_) : file_.open(path_);
    }

    int put(std::string_view bytes)
    {
        // Once `error_` is set nothing more is written, and the document's sink gets the same
        // errno back on each call.
        if (error_ == 0)
            error_ = stream_ ? device_.write(bytes, wait_) : file_.write(bytes);
        return error_;
    }

    bool failed() const { return error_ != 0 || !reason_.empty() || wait_.cancelled(); }

    std::optional<job_report> failure() const
    {
        // Giving up is tested first, so that it is reported as cancelled even when it also left an
        // errno or a reason.
        if (wait_.cancelled() || error_ == ECANCELED)
            return cancelled(shown_, not_ready);
        // The qualifier is needed: the member `failed()` hides the function of the same name.
        if (error_ != 0)
            return printing::failed(shown_, device_failure(error_));
        if (!reason_.empty())
            return printing::failed(shown_, reason_);
        return std::nullopt;
    }

    std::string path_;
    std::string shown_;
    bool pdf_;
    waiter& wait_;
    bool opened_ = false;
    bool stream_ = false;
    device device_;
    io::output_file file_;
    // Declared after `device_` and `file_`, so it is destroyed before the two its sink writes to.
    std::optional<pdf_document> document_;
    int error_ = 0;
    std::string reason_;
};

} // namespace

std::unique_ptr<destination> make_output_destination(const print_target& target, waiter& wait)
{
    return std::make_unique<output_destination>(target, wait);
}

} // namespace printing
