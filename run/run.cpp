/*
 * Carries out an order: makes its sheets, draws them as jobs into a printer or a PDF, and collects
 * what became of each job. run_order and run_to_pdf pick the places the jobs go to, and run_jobs
 * does the rest for both. For each job it calls start_job, writes through port(), flushes and
 * calls finish_job; once the jobs are through, it calls finish_run on the places. A job whose
 * report is pending is held back until finish_run gives the outcome of the whole output. The first
 * job that fails or is cancelled ends the run, without finish_run.
 */
#include "run/run.h"

#include "run/job_description.h"
#include "worksheet/answer_key.h"

#include <algorithm>
#include <random>
#include <utility>

namespace run {
namespace {

using outcome = printing::job_report::outcome;

// Where a run's jobs go, as the loop sees it: a printer, or one document
// drawn into memory.
class job_place {
public:
    virtual ~job_place() = default;
    virtual void start_job(const printing::document_info& info,
                           const std::optional<printing::sheet_label>& label,
                           const printing::job_options& options) = 0;
    virtual worksheet::printer_port& port() = 0;
    virtual printing::job_report finish_job() = 0;
    virtual printing::job_report finish_run() = 0;
    // Whether the run is one document with the run's information.
    virtual bool one_document() const = 0;
};

// Sends the jobs to a printer. The port is a private base, so callers reach write and flush only
// through port().
class printer_place final : public job_place, private worksheet::printer_port {
public:
    explicit printer_place(const printer_destination& to) : to_(to) {}

    void start_job(const printing::document_info& info, const std::optional<printing::sheet_label>& label,
                   const printing::job_options& options) override
    {
        to_.printer.start_job(to_.target, info, label, options);
    }
    worksheet::printer_port& port() override { return *this; }
    printing::job_report finish_job() override { return to_.printer.finish_job(); }
    printing::job_report finish_run() override { return to_.printer.finish_run(); }
    bool one_document() const override
    {
        // Both output kinds gather the run in one output, so its information must describe the
        // whole run and not a single sheet.
        return to_.target.kind == printing::target_kind::output ||
               to_.target.kind == printing::target_kind::output_pdf;
    }

private:
    void write(const char* bytes, std::size_t count) override { to_.printer.write(bytes, count); }
    void flush() override { to_.printer.flush(); }

    printer_destination to_;
};

// Draws the run as one PDF into a byte sink. The first error is kept in error_ and later bytes are
// dropped, so finish_job reports the failure at the job that met it.
class document_place final : public job_place, private worksheet::printer_port {
public:
    document_place(const printing::document_info& info, const printing::byte_sink& out) : document_(info, out)
    {
    }

    void start_job(const printing::document_info&, const std::optional<printing::sheet_label>& label,
                   const printing::job_options&) override
    {
        // The job's own information is ignored: the document was given the run's when it was
        // constructed.
        document_.start_job(label);
    }
    worksheet::printer_port& port() override { return *this; }
    printing::job_report finish_job() override
    {
        if (!error_.empty())
            return {outcome::failed, {}, 0, error_};
        // The document is not whole before finish_run, so no job can be called saved yet.
        return {outcome::pending, {}, 0, {}};
    }
    printing::job_report finish_run() override
    {
        // finish writes the document's end and may itself set error_, hence the second test of it
        // below.
        if (error_.empty())
            document_.finish(error_);
        if (!error_.empty())
            return {outcome::failed, {}, 0, error_};
        return {outcome::saved, {}, 0, {}};
    }
    bool one_document() const override { return true; }

private:
    void write(const char* bytes, std::size_t count) override
    {
        if (error_.empty())
            document_.feed(std::string_view(bytes, count), error_);
    }
    void flush() override {}

    printing::pdf_output document_;
    std::string error_;
};

// Passes a part of a sheet on and counts the sheets of paper it ejects, so
// that two-sided printing can leave the back of its last leaf blank.
class part_port final : public worksheet::printer_port {
public:
    explicit part_port(worksheet::printer_port& to) : to_(to) {}

    void write(const char* bytes, std::size_t count) override
    {
        form_feeds_ += std::count(bytes, bytes + count, '\f');
        to_.write(bytes, count);
    }
    void flush() override { to_.flush(); }

    // The next part starts on the front of a leaf when `duplex`.
    void end_part(bool duplex)
    {
        // A leaf has two sides, so an odd count leaves a back open. After 3 pages one more form
        // feed ejects it blank, and the answer key starts on the third leaf; after 4 pages nothing
        // is added.
        if (duplex && form_feeds_ % 2 != 0)
            to_.write("\f", 1);
        // The next part starts on a front, so its count starts from zero.
        form_feeds_ = 0;
    }

private:
    worksheet::printer_port& to_;
    std::ptrdiff_t form_feeds_ = 0;
};

// The other outcomes, pending among them, let the run go on.
bool ends_run(const printing::job_report& report)
{
    return report.what == outcome::failed || report.what == outcome::cancelled;
}

// One job of a run: sheet `sheet` (from 0), or the part of it `part` says.
struct part_job {
    int sheet;
    printing::job_part part;
};

// The jobs of a run of `count` sheets, in the order they print.
std::vector<part_job> jobs_of(keys_place keys, int count)
{
    using printing::job_part;
    // For two sheets, `after` gives whole 1, whole 2; `apart` gives pages 1, key 1, pages 2, key
    // 2; `end` gives pages 1, pages 2, key 1, key 2. A sheet's pages come before its key in each
    // case, which run_jobs relies on to know how the pages ended.
    std::vector<part_job> jobs;
    for (int sheet = 0; sheet < count; ++sheet) {
        jobs.push_back({sheet, keys == keys_place::after ? job_part::whole : job_part::pages});
        if (keys == keys_place::apart)
            jobs.push_back({sheet, job_part::answer_key});
    }
    for (int sheet = 0; keys == keys_place::end && sheet < count; ++sheet)
        jobs.push_back({sheet, job_part::answer_key});
    return jobs;
}

// Where the jobs go: the sheets' place, and the keys' place, which is the
// same unless the keys are apart in an output of their own. A place that
// is null takes nothing of the run.
struct run_places {
    job_place* sheets;
    job_place* keys;
};

run_report run_jobs(const order& what, const run_places& places, worksheet::keyboard_port& keyboard,
                    const result_sink& told)
{
    using printing::job_part;
    const worksheet::recipe& recipe = what.recipe;
    const bool duplex = what.layout.duplex;
    run_report run;
    struct place_jobs {
        job_place* place;
        std::vector<job_result> pending;
        bool used = false;
    };
    // Entry 0 is the sheets' place. The keys get entry 1 only when their place differs, so that a
    // shared place is finished once.
    std::vector<place_jobs> pending;
    pending.push_back({places.sheets, {}, false});
    if (places.keys != places.sheets)
        pending.push_back({places.keys, {}, false});
    // Records the result before passing it on; `told` may be empty, as it is for run_to_pdf.
    const auto tell = [&](const job_result& result) {
        run.jobs.push_back(result);
        if (told)
            told(result);
    };
    const std::vector<worksheet::sheet> sheets = worksheet::make_sheets(recipe);
    // What became of each sheet's pages, for its answer key alone.
    std::vector<worksheet::print_end> ends(sheets.size(), worksheet::print_end::complete);
    // Where each sheet's latest job went, handed to the job of its answer key through the job
    // options.
    std::vector<std::string> sheet_places(sheets.size());
    for (const part_job& job : jobs_of(what.layout.keys, recipe.count)) {
        const bool key_alone = job.part == job_part::answer_key;
        place_jobs& at = pending[key_alone && places.keys != places.sheets ? 1 : 0];
        const worksheet::sheet& sheet = sheets[static_cast<std::size_t>(job.sheet)];
        // A key on its own is skipped when printing its pages was cut short. Where the sheets'
        // place is null, `ends` keeps its initial `complete`, so the keys are still drawn.
        if (at.place == nullptr ||
            (key_alone && ends[static_cast<std::size_t>(job.sheet)] != worksheet::print_end::complete))
            continue;
        job_place& place = *at.place;
        at.used = true;
        // A job that stands alone is described by its own sheet's options and seed with a count of
        // 1, so the command in its information reproduces just that sheet.
        const worksheet::recipe described =
            place.one_document() ? recipe : worksheet::recipe{sheet.options, sheet.seed, 1};
        std::optional<printing::sheet_label> label = label_for(what, sheet, job.sheet + 1);
        if (label && key_alone)
            label->pages = 0; // every sheet of the job is the key
        place.start_job(job_document_info(described, what.layout, key_alone), label,
                        {job.part, duplex, sheet_places[static_cast<std::size_t>(job.sheet)]});
        // Made anew for each job, so form feeds are counted from the job's first leaf.
        part_port port(place.port());
        // Stays `complete` for a key on its own, which lets it pass the test before
        // print_answer_key.
        worksheet::print_end end = worksheet::print_end::complete;
        if (!key_alone) {
            end = worksheet::print_sheet_pages(sheet, port, keyboard);
            port.end_part(duplex);
        }
        if (job.part != job_part::pages && end == worksheet::print_end::complete) {
            worksheet::print_answer_key(sheet, port);
            port.end_part(duplex);
        }
        port.flush();
        ends[static_cast<std::size_t>(job.sheet)] = end;
        job_result result{job.sheet + 1, recipe.count, sheet.seed, place.finish_job(), end, key_alone};
        // Must come before the result is moved into the pending list.
        sheet_places[static_cast<std::size_t>(job.sheet)] = result.report.where;
        if (result.report.what == outcome::pending) {
            at.pending.push_back(std::move(result));
            continue;
        }
        // Told before the test, so the failing job is the last in run.jobs; run_report::ok counts
        // on that.
        tell(result);
        if (ends_run(result.report))
            return run;
    }
    // Jobs in an output are printed once the output is whole.
    for (place_jobs& at : pending) {
        // The sheets' place is finished even if it took no job. The keys' place is left alone
        // then, for example when every sheet was interrupted and no key was due.
        if (at.place == nullptr || (!at.used && &at != &pending.front()))
            continue;
        const printing::job_report end = at.place->finish_run();
        if (ends_run(end)) {
            // The failure belongs to the output and not to one job, so the jobs pending in it are
            // not told.
            run.output_failure = end;
            return run;
        }
        for (job_result& result : at.pending) {
            // Each job of the output takes the same final report, its place included.
            result.report = end;
            tell(result);
        }
    }
    return run;
}

} // namespace

// Looking at the last job is enough, because a job that fails ends the run. A run without jobs is
// ok unless its output failed.
bool run_report::ok() const { return !output_failure && (jobs.empty() || !ends_run(jobs.back().report)); }

// Nothing when the layout wants no labels. `job` counts from 1, and the order's title goes before
// the one made from the sheet's options.
std::optional<printing::sheet_label> label_for(const order& what, const worksheet::sheet& sheet, int job)
{
    if (!what.layout.labels)
        return std::nullopt;
    return printing::sheet_label{sheet.seed, static_cast<int>(sheet.pages.size()), job, what.recipe.count,
                                 what.layout.title.empty() ? job_title(sheet.options) : what.layout.title};
}

// A second printer is needed only when the keys are apart and the sheets go to one output.
// Otherwise both share a place, where keys that are apart are simply jobs of their own.
run_report run_order(const order& what, const printer_destination& to, worksheet::keyboard_port& keyboard,
                     const result_sink& told)
{
    printer_place sheets(to);
    if (what.layout.keys != keys_place::apart || !sheets.one_document())
        return run_jobs(what, {&sheets, &sheets}, keyboard, told);
    // The keys' output waits with the same patience as the sheets'.
    printing::printer keys_printer;
    keys_printer.set_stall_watch(to.printer.current_stall_watch());
    printer_place keys({keys_printer, printing::keys_output_beside(to.target)});
    return run_jobs(what, {&sheets, &keys}, keyboard, told);
}

// Draws one file per call: for keys that are apart, the sheets and the keys take two calls with
// the same order. Asking for the keys when they are not apart is an error, and nothing is drawn.
bool run_to_pdf(const order& what, const printing::byte_sink& out, std::string& error, pdf_file which)
{
    const bool apart = what.layout.keys == keys_place::apart;
    if (which == pdf_file::keys && !apart) {
        error = "the answer keys are not apart";
        return false;
    }
    document_place place(job_document_info(what.recipe, what.layout, which == pdf_file::keys), out);
    worksheet::no_keyboard keyboard;
    // The null side makes run_jobs skip the jobs that belong in the other file.
    const run_places places = !apart                      ? run_places{&place, &place}
                              : which == pdf_file::sheets ? run_places{&place, nullptr}
                                                          : run_places{nullptr, &place};
    const run_report run = run_jobs(what, places, keyboard, {});
    if (run.ok())
        return true;
    // With no output failure, a run that is not ok has at least one job, so back() is valid.
    error = run.output_failure ? run.output_failure->reason : run.jobs.back().report.reason;
    return false;
}

std::uint32_t fresh_seed()
{
    std::random_device device;
    return static_cast<std::uint32_t>(device());
}

} // namespace run
