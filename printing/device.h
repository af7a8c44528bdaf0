// A raw printer: a character device, FIFO or file that a job's bytes are
// written to as they are, and the waiting when it takes nothing. Internal to
// the printing layer.
#pragma once

#include "waiter.h"

#include <string>
#include <string_view>

namespace printing {

// The error of a device that is the terminal the program is shown on.
constexpr int is_our_terminal_error = -1;
// The error of a path that names nothing, where no file is made.
constexpr int nothing_there_error = -2;

// The words for an error of a device: the system's, or one of those above.
std::string device_failure(int error);

// Whether a path that names nothing may become a file of raw printer bytes:
// only when its name says so, "NAME.prn". Anything else that is not there is
// more likely a folder not yet made, or a mistyped device.
bool names_raw_file(const std::string& path);

class device {
public:
    device() = default;
    device(const device&) = delete;
    device& operator=(const device&) = delete;
    ~device() { close(); }

    // Opens `path` to append to, making a file where there is none when
    // names_raw_file(path); a FIFO without a reader is waited for. Answers 0
    // or the errno of the failure (ECANCELED when the user gave up waiting).
    int open_to_append(const std::string& path, waiter& wait);

    // Opens an existing device or FIFO to write into, or takes standard
    // output for "-". Answers as open_to_append().
    int open_stream(const std::string& path, waiter& wait);

    bool is_open() const { return fd_ >= 0; }

    // A regular file, written in blocks; devices and FIFOs get every write
    // at once.
    bool is_file() const { return is_file_; }

    // Whether `path` still names the file that is open.
    bool still_named_by(const std::string& path) const;

    // Writes (files: through a buffer). Answers 0, or the errno of the first
    // failure of this job, after which nothing more is written.
    int write(std::string_view bytes, waiter& wait);
    int flush(waiter& wait);

    // A job starts: a sheet that the job before left unfinished on a device
    // or FIFO is ended first, before the job's own bytes.
    void start_job();

    // The job ends; `whole`: every byte of it was taken. A file that did not
    // take a whole job is cut back to where the job began; a device or FIFO
    // that took part of one is owed the end of its sheet.
    void end_job(bool whole);

    void close();

    // Form feeds the device took in this job: the sheets it has been sent
    // whole.
    std::size_t sheets_this_job() const { return sheets_this_job_; }

private:
    int open_with(const std::string& path, int flags, waiter& wait);
    int write_out(std::string_view bytes, waiter& wait);

    int fd_ = -1;
    bool owned_ = true; // standard output is not ours to close
    bool is_file_ = false;
    std::string buffer_; // files only
    int error_ = 0;
    bool sent_this_job_ = false;
    std::size_t sheets_this_job_ = 0;
    bool sheet_unfinished_ = false;
    long long job_start_ = -1; // a file's size when the job began
};

} // namespace printing
