#include "run/run.h"

#include "run/job_description.h"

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
                           const std::optional<printing::sheet_label>& label) = 0;
    virtual worksheet::printer_port& port() = 0;
    virtual printing::job_report finish_job() = 0;
    virtual printing::job_report finish_run() = 0;
    // Whether the run is one document with the run's information.
    virtual bool one_document() const = 0;
};

class printer_place final : public job_place, private worksheet::printer_port {
public:
    explicit printer_place(const printer_destination& to) : to_(to) {}

    void start_job(const printing::document_info& info,
                   const std::optional<printing::sheet_label>& label) override
    {
        to_.printer.start_job(to_.target, info, label);
    }
    worksheet::printer_port& port() override { return *this; }
    printing::job_report finish_job() override { return to_.printer.finish_job(); }
    printing::job_report finish_run() override { return to_.printer.finish_run(); }
    bool one_document() const override
    {
        return to_.target.kind == printing::target_kind::output ||
               to_.target.kind == printing::target_kind::output_pdf;
    }

private:
    void write(const char* bytes, std::size_t count) override { to_.printer.write(bytes, count); }
    void flush() override { to_.printer.flush(); }

    const printer_destination& to_;
};

class document_place final : public job_place, private worksheet::printer_port {
public:
    document_place(const printing::document_info& info, const printing::byte_sink& out) : document_(info, out)
    {
    }

    void start_job(const printing::document_info&, const std::optional<printing::sheet_label>& label) override
    {
        document_.start_job(label);
    }
    worksheet::printer_port& port() override { return *this; }
    printing::job_report finish_job() override
    {
        if (!error_.empty())
            return {outcome::failed, {}, 0, error_};
        return {outcome::pending, {}, 0, {}};
    }
    printing::job_report finish_run() override
    {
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

bool ends_run(const printing::job_report& report)
{
    return report.what == outcome::failed || report.what == outcome::cancelled;
}

run_report run_jobs(const order& what, job_place& place, worksheet::keyboard_port& keyboard,
                    const result_sink& told)
{
    const worksheet::recipe& recipe = what.recipe;
    run_report run;
    std::vector<job_result> pending;
    const auto tell = [&](const job_result& result) {
        run.jobs.push_back(result);
        if (told)
            told(result);
    };
    worksheet::random_generator generator{recipe.seed};
    for (int job = 1; job <= recipe.count; ++job) {
        const worksheet::sheet sheet = worksheet::generate_sheet(recipe.options, generator);
        place.start_job(
            job_document_info(place.one_document() ? recipe : worksheet::recipe{sheet.options, sheet.seed, 1},
                              what.layout.title),
            label_for(what, sheet, job));
        const worksheet::print_end end = worksheet::print_worksheet_pages(sheet, place.port(), keyboard);
        job_result result{job, recipe.count, sheet.seed, place.finish_job(), end};
        if (result.report.what == outcome::pending) {
            pending.push_back(std::move(result));
            continue;
        }
        tell(result);
        if (ends_run(result.report))
            return run;
    }
    const printing::job_report end = place.finish_run();
    if (ends_run(end)) {
        run.output_failure = end;
        return run;
    }
    // Jobs in an output are printed once the output is whole.
    for (job_result& result : pending) {
        result.report = end;
        tell(result);
    }
    return run;
}

} // namespace

bool run_report::ok() const { return !output_failure && (jobs.empty() || !ends_run(jobs.back().report)); }

std::optional<printing::sheet_label> label_for(const order& what, const worksheet::sheet& sheet, int job)
{
    if (!what.layout.labels)
        return std::nullopt;
    return printing::sheet_label{sheet.seed, static_cast<int>(sheet.pages.size()), job, what.recipe.count,
                                 what.layout.title.empty() ? job_title(sheet.options) : what.layout.title};
}

run_report run_order(const order& what, const printer_destination& to, worksheet::keyboard_port& keyboard,
                     const result_sink& told)
{
    printer_place place(to);
    return run_jobs(what, place, keyboard, told);
}

bool run_to_pdf(const order& what, const printing::byte_sink& out, std::string& error)
{
    document_place place(job_document_info(what.recipe, what.layout.title), out);
    worksheet::no_keyboard keyboard;
    const run_report run = run_jobs(what, place, keyboard, {});
    if (run.ok())
        return true;
    error = run.output_failure ? run.output_failure->reason : run.jobs.back().report.reason;
    return false;
}

std::uint32_t fresh_seed()
{
    std::random_device device;
    return static_cast<std::uint32_t>(device());
}

} // namespace run
