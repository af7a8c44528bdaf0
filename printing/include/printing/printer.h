// The printer: where the bytes of a print job go (see target.h):
// - a character device, FIFO or file gets the raw bytes, appended, in order;
// - a directory gets each job as a new PDF, tallora-001.pdf, tallora-002.pdf, ...;
// - "cups" or "cups:QUEUE" sends each job to CUPS as a PDF;
// - automatic: the CUPS default printer when there is one, else a new PDF
//   in the current directory.
// PDFs show the sheets an Epson-compatible printer would print from the
// job's bytes, which are kept in memory until the job ends.
#pragma once

#include "printing/stall.h"
#include "printing/target.h"
#include "render/draw.h"

#include <chrono>
#include <cstddef>
#include <string>

namespace printing {

// What became of a print job.
struct job_report {
    enum class outcome {
        delivered, // a device or FIFO took every byte
        appended,  // the raw bytes went to the end of the file `where`
        saved,     // a new PDF file; `where` is its path
        queued,    // CUPS took the job; `where` is the queue, `job_id` the job
        failed,    // `where` names the target (empty when the job failed
                   // before it reached one), `reason` says why
        cancelled, // the user gave up waiting for the target `where`;
                   // `reason` says what kept the job waiting
    };
    outcome what = outcome::delivered;
    std::string where;
    int job_id = 0;
    std::string reason;

    friend bool operator==(const job_report&, const job_report&) = default;
};

// The printer of one run of the program. A device or file is opened at the
// first byte and stays open from job to job; a job opens it again when the
// path no longer names the file that is open (moved, deleted, replaced), and
// after a failure.
//
// A device or FIFO that takes no bytes never blocks the program: the printer
// waits through the stall watch, which may give the job up. A job given up
// sends no more bytes.
class printer {
public:
    printer() = default;
    printer(const printer&) = delete;
    printer& operator=(const printer&) = delete;
    ~printer();

    // Who waits while the printer takes nothing; null (the default) waits
    // for as long as it takes.
    void set_stall_watch(stall_watch* watch) { watch_ = watch; }

    // Marks the start of a print job that goes to `target`. A job that
    // becomes a PDF carries `info` as its document information.
    void start_job(const print_target& target, const render::pdf_info& info = {});

    // Sends bytes to the printer, untranslated.
    void write(const char* bytes, std::size_t count);

    // Pushes everything written so far out to a device or file; jobs that
    // become PDFs wait for the end of the job.
    void flush();

    // True once the job has been given up: nothing more will be sent.
    bool cancelled() const { return cancelled_; }

    // Ends the job and says what became of it.
    job_report finish_job();

private:
    bool open_device();
    bool still_names_open_file() const;
    void close_device();
    void fail(int error);
    bool wait_for(int fd, short events, std::chrono::milliseconds pause);
    void end_stall();
    void write_out(const char* bytes, std::size_t count);
    job_report finish_raw();
    job_report finish_pdf();
    job_report send_to_cups(const std::string& queue, const std::string& pdf, bool automatic);

    stall_watch* watch_ = nullptr;
    print_target target_;
    render::pdf_info info_;
    std::string job_bytes_; // the whole job, for targets that get a PDF
    bool cancelled_ = false;

    // The raw device or file.
    std::string device_name_; // as the user gave it
    int fd_ = -1;
    bool is_device_ = false;
    bool checked_this_job_ = false; // whether the path still names the open file
    std::string buffer_;            // block buffering for files
    int error_ = 0;                 // the first failure of the current job
    std::chrono::steady_clock::time_point stalled_since_;
    bool stalled_ = false;
};

} // namespace printing
