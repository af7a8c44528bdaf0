// A run: the sheets a teacher asks for, made, named and sent to one place,
// job by job, with what became of each. Every face prints through here: the
// form's F10, `tallora print` and the web page's PDF and Print.
#pragma once

#include "printing/documents.h"
#include "printing/printer.h"
#include "printing/target.h"
#include "worksheet/ports.h"
#include "worksheet/sheet.h"
#include "worksheet/worksheet_pages.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace run {

// Where a run puts each sheet's answer key.
enum class keys_place {
    after, // right after its sheet, in the same job
    end,   // after every sheet, in the sheets' order
    apart, // beside the sheets: an output of its own, or a job of its own
};

// How a run's sheets are laid out on paper.
struct layout {
    // PDF pages name their sheet, page and place in the run in the margin.
    bool labels = true;
    keys_place keys = keys_place::after;
    // Every sheet and every answer key starts on the front of a leaf: a part
    // with an odd number of pages is followed by a blank one.
    bool duplex = false;
    // The title above the problems of labelled pages; empty: the one the
    // recipe is described by (job_title).
    std::string title;

    friend bool operator==(const layout&, const layout&) = default;
};

// What a teacher asks for: the sheets, and how they are laid out.
struct order {
    worksheet::recipe recipe;
    run::layout layout;

    friend bool operator==(const order&, const order&) = default;
};

// What became of one job of a run.
struct job_result {
    int job = 1; // from 1
    int jobs = 1;
    std::uint32_t seed = 0; // the job's sheet, as --seed makes it again
    printing::job_report report;
    worksheet::print_end end = worksheet::print_end::complete;
    // The job is the sheet's answer key alone (keys at the end or apart).
    bool answer_key = false;
};

// Told each job's result once it is final: at once for a printer, at the
// end of the run for an output that is whole only then.
using result_sink = std::function<void(const job_result&)>;

struct run_report {
    // In order; a run stops after a job that failed or was cancelled.
    std::vector<job_result> jobs;
    // An output that failed as a whole once every job was in it.
    std::optional<printing::job_report> output_failure;

    bool ok() const;
};

// A printer that takes one job after another, as every face sends them.
struct printer_destination {
    printing::printer& printer;
    printing::print_target target;
};

// Makes the order's sheets from its recipe and prints each as a job to the
// destination: worksheet pages, then the answer key where the layout puts
// it; `keyboard` may stop a job between rows (Esc), and a sheet stopped has
// no key. An output (-o) takes the run as one document with the run's
// document information, and its keys apart go to a second output beside it
// (keys_output_beside); every other target takes each job as a document of
// its own, a key apart or at the end as a job of its own.
run_report run_order(const order& what, const printer_destination& to, worksheet::keyboard_port& keyboard,
                     const result_sink& told = {});

// Which of the PDFs of `tallora print -o FILE.pdf` a run draws: FILE.pdf,
// or, when the keys are apart, FILE-keys.pdf.
enum class pdf_file { sheets, keys };

// The run as one PDF, drawn into `out` exactly as `tallora print -o
// FILE.pdf` draws it. False, with the reason, when drawing failed.
bool run_to_pdf(const order& what, const printing::byte_sink& out, std::string& error,
                pdf_file which = pdf_file::sheets);

// The label each PDF page of job `job` of `jobs` carries, when the layout
// has labels.
std::optional<printing::sheet_label> label_for(const order& what, const worksheet::sheet& sheet, int job);

// A seed of the whole 32-bit range, for a run that names none, so that runs
// started in the same second still get different problems.
std::uint32_t fresh_seed();

} // namespace run
