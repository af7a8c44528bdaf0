// The printer: where the bytes of print jobs go (see target.h).
// - A character device, FIFO or file gets the raw bytes, appended, in order.
// - A directory gets each job as a new PDF, tallora-001.pdf, tallora-002.pdf, ...
// - "cups" or "cups:QUEUE" sends each job to CUPS as a PDF.
// - Automatic: the CUPS default printer when there is one, else a new PDF
//   in the current directory.
// - An output (-o) takes every job of a run: raw bytes or one PDF, written
//   whole into a file, or as they come into standard output, a device or
//   a FIFO.
// PDFs show the sheets an Epson-compatible printer would print from the
// bytes, drawn a sheet at a time as the bytes come, so memory stays the same
// whatever the length of a job or a run.
#pragma once

#include "printing/stall.h"
#include "printing/target.h"
#include "printing/time_limits.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace printing {

// The document information of a PDF, as viewers show it under the
// document's properties. Empty fields are left out.
struct document_info {
    std::string title;
    std::string subject;
    std::string keywords;
    std::string creator; // the program that made the document

    friend bool operator==(const document_info&, const document_info&) = default;
};

// What each PDF page of a job names in the margin of its sheet, so that a
// pile of shuffled sheets and keys sorts back by hand: the sheet (the seed
// that makes it), the page or the answer key, and the sheet's place in a
// batch. Above the printed lines each worksheet page has a line for the
// pupil's name and the date, and the title; each page of the answer key
// "Answer key" and the title. The printer bytes stay as they are; only the
// PDF drawing has these.
struct sheet_label {
    std::uint32_t seed = 0;
    int pages = 0; // worksheet pages; the sheet after them is the answer key
    int place = 0; // in a batch of `batch` sheets, from 1; 0 for a sheet alone
    int batch = 0;
    std::string title; // what the sheet practises, in UTF-8

    friend bool operator==(const sheet_label&, const sheet_label&) = default;
};

// The name of sheet `index` (from 0) of a job with `pages` worksheet
// pages: "page 2 of 3", or "answer key" for the sheets after them.
std::string page_name(int index, int pages);

// The label's words for the job's sheet `index` (from 0): "Tallora - sheet
// 1812433253 - page 2 of 3 - 7 of 30", or "... - answer key - ...".
std::string label_text(const sheet_label& label, int index);

// The line above the title of the job's sheet `index`: where the pupil
// writes the name and the date, or "Answer key".
std::string heading_text(const sheet_label& label, int index);

// Whether text can be a sheet's title: not empty, UTF-8, and without a
// control character, which would break the line or show as nothing.
bool title_shows(std::string_view text);

// What a job holds of its sheet, for the targets that make each job a
// document of its own and name it.
enum class job_part {
    whole,      // the worksheet pages, then the answer key
    pages,      // the worksheet pages; the answer key follows as a job of its own
    answer_key, // the answer key alone: a directory names it after its
                // sheet's file, CUPS calls it "Tallora answer keys"
};

// What a job asks of its target beside its bytes.
struct job_options {
    job_part part = job_part::whole;
    // CUPS asks the queue to print on both sides of the paper.
    bool two_sided = false;
    // For an answer key: where its sheet went, as that job's report said.
    std::string sheet_place;
};

// What became of a print job, or of a run's output.
struct job_report {
    enum class outcome {
        delivered, // a device, FIFO or standard output took every byte
        appended,  // the raw bytes went to the end of the file `where`
        saved,     // a new PDF file, or an output written whole; `where` is its path
        queued,    // CUPS took the job; `where` is the queue, `job_id` the job
        pending,   // the job is in an output that is complete only at the end of the run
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
// after a failure. An output (-o) is opened by the first job and ends with
// finish_run().
//
// A device or FIFO that takes nothing never blocks the program: the printer
// waits through the stall watch, which may give the job up. A job given up
// sends no more bytes. A job on a raw target is whole or ends cleanly: a
// file that fails is cut back to where the job began, and a device or FIFO
// whose job stopped part way gets what ends the sheet before the next job.
class printer {
public:
    explicit printer(const time_limits& limits = {});
    printer(const printer&) = delete;
    printer& operator=(const printer&) = delete;
    ~printer();

    // Who waits while the printer takes nothing; null (the default) waits
    // for as long as it takes.
    void set_stall_watch(stall_watch* watch);
    stall_watch* current_stall_watch() const;

    // Marks the start of a print job that goes to `target`. A job that
    // becomes a PDF of its own carries `info` as its document information;
    // an output PDF carries that of its first job. A job's PDF pages carry
    // `label`, when there is one.
    void start_job(const print_target& target, const document_info& info = {},
                   const std::optional<sheet_label>& label = std::nullopt, const job_options& options = {});

    // Sends bytes to the printer, untranslated.
    void write(const char* bytes, std::size_t count);

    // Pushes everything written so far out to a device or file.
    void flush();

    // True once the job has been given up: nothing more will be sent.
    bool cancelled() const;

    // The limits it was made with.
    const time_limits& limits() const;

    // The sheets of this job that a device or FIFO has taken whole so far
    // (its form feeds); nothing for targets that take the job at its end.
    std::optional<std::size_t> sheets_sent() const;

    // Ends the job and says what became of it.
    job_report finish_job();

    // Ends the run: an output gets its last bytes and, when it is a file,
    // its name; the report says what became of it. Without an output there
    // is nothing to end, and the report says "delivered" to no one.
    job_report finish_run();

    struct state;

private:
    std::unique_ptr<state> state_;
};

} // namespace printing
