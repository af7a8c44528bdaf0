// The printer: where the bytes of a print job go (see target.h):
// - a character device, FIFO or file gets the raw bytes, appended, in order;
// - a directory gets each job as a new PDF, tallora-001.pdf, tallora-002.pdf, ...;
// - "cups" or "cups:QUEUE" sends each job to CUPS as a PDF;
// - automatic: the CUPS default printer when there is one, else a new PDF
//   in the current directory.
// PDFs show the sheets an Epson-compatible printer would print from the
// job's bytes, which are kept in memory until the job ends.
#pragma once

#include "printing/target.h"
#include "render/draw.h"

#include <cstddef>
#include <string>

namespace printing {

// What became of a print job.
struct job_report {
    enum class outcome {
        delivered, // a device, FIFO or file took every byte
        saved,     // a new PDF file; `where` is its path
        queued,    // CUPS took the job; `where` is the queue, `job_id` the job
        failed,    // `where` names the target (empty when the job failed
                   // before it reached one), `reason` says why
    };
    outcome what = outcome::delivered;
    std::string where;
    int job_id = 0;
    std::string reason;

    friend bool operator==(const job_report&, const job_report&) = default;
};

// The printer of one run of the program. A device or file is opened at the
// first byte and stays open from job to job; after a failure the next job
// opens it again.
class printer {
public:
    printer() = default;
    printer(const printer&) = delete;
    printer& operator=(const printer&) = delete;
    ~printer();

    // Marks the start of a print job that goes to `target`. A job that
    // becomes a PDF carries `info` as its document information.
    void start_job(const print_target& target, const render::pdf_info& info = {});

    // Sends bytes to the printer, untranslated.
    void write(const char* bytes, std::size_t count);

    // Pushes everything written so far out to a device or file; jobs that
    // become PDFs wait for the end of the job.
    void flush();

    // Ends the job and says what became of it.
    job_report finish_job();

private:
    bool open_device();
    void close_device();
    void fail(int error);
    void write_out(const char* bytes, std::size_t count);
    job_report finish_raw();
    job_report finish_pdf();

    print_target target_;
    render::pdf_info info_;
    std::string job_bytes_; // the whole job, for targets that get a PDF

    // The raw device or file.
    std::string device_name_; // as the user gave it
    int fd_ = -1;
    bool is_device_ = false;
    std::string buffer_; // block buffering for files
    int error_ = 0;      // the first failure of the current job
};

} // namespace printing
