#include "print_cli.h"

#include "app/job_description.h"
#include "io/screen_text.h"
#include "io/staged_file.h"
#include "printer_port.h"
#include "printing/printer.h"
#include "printing/stall.h"
#include "printing/target.h"
#include "worksheet/sheet.h"
#include "worksheet/worksheet_pages.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace app {
namespace {

using io::screen_text;

// One line on standard error. A path may hold any byte: what a terminal
// would act on or hide (a newline, an escape sequence, a bidi override, a
// zero-width character) shows as "?", as on the form.
void say(const std::string& line) { std::fprintf(stderr, "tallora: %s\n", screen_text(line).c_str()); }

// "job 2 of 3 printed to tallora-005.pdf (seed 1812433253)"
void say_job(int job, int count, const std::string& what_happened, std::uint32_t seed)
{
    say("job " + std::to_string(job) + " of " + std::to_string(count) + " " + what_happened + " (seed " +
        std::to_string(seed) + ")");
}

int cannot_print(const std::string& where, const std::string& reason)
{
    say(where.empty() ? "cannot print: " + reason : "cannot print to " + where + ": " + reason);
    return 1;
}

// A seed of the whole 32-bit range when none is given, so that runs started
// in the same second still get different problems; each job's seed is shown.
std::uint32_t fresh_seed()
{
    std::random_device device;
    return static_cast<std::uint32_t>(device());
}

// With no one at a screen, standard error says why the run waits, once for
// each stall; Ctrl+C gives up, as for any command.
class waiting_note final : public printing::stall_watch {
public:
    explicit waiting_note(std::string printer) : printer_(std::move(printer)) {}

    void printer_stalled() override
    {
        say("waiting for " + printer_ + ", which takes nothing (Ctrl+C gives up)");
    }

private:
    std::string printer_;
};

// What a job's report says on standard error; false when the run stops.
bool said(const printing::job_report& report, int job, int count, std::uint32_t seed, int& status)
{
    using outcome = printing::job_report::outcome;
    switch (report.what) {
    case outcome::delivered:
    case outcome::appended:
    case outcome::saved: say_job(job, count, "printed to " + report.where, seed); return true;
    case outcome::queued:
        say_job(job, count, "sent to printer " + report.where + " as job " + std::to_string(report.job_id),
                seed);
        return true;
    case outcome::pending: return true;
    case outcome::failed:
    case outcome::cancelled: break;
    }
    status = cannot_print(report.where, report.reason);
    return false;
}

} // namespace

int run_print_command(const command_line& line, bool stdout_open)
{
    // Ctrl+C, a kill or a hang-up leaves no hidden half-written file.
    io::remove_staged_files_on_signals("tallora");
    worksheet::recipe recipe = line.recipe;
    if (!line.seed_given)
        recipe.seed = fresh_seed();

    printing::print_target target;
    std::string waited_for;
    if (line.output) {
        target = printing::choose_output_target(*line.output);
        waited_for = printing::shown_name(target);
        if (*line.output == "-" && !stdout_open)
            return cannot_print(waited_for, std::strerror(EBADF));
    } else {
        const char* name = line.printer ? line.printer->c_str() : std::getenv("TALLORA_PRINTER");
        target = printing::choose_print_target(name);
        waited_for = name != nullptr && *name != '\0' ? name : "the default printer";
    }
    // An output takes the whole run as one document; a printer takes each
    // job on its own, as F10 sends it.
    const bool one_output = line.output.has_value();

    printing::printer printer;
    waiting_note note(waited_for);
    printer.set_stall_watch(&note);
    printing_port port(printer);
    worksheet::no_keyboard keyboard;
    worksheet::random_generator generator{recipe.seed};
    std::vector<std::uint32_t> pending_seeds;
    int status = 0;
    for (int job = 1; job <= recipe.count; ++job) {
        const worksheet::sheet sheet = worksheet::generate_sheet(recipe.options, generator);
        std::optional<printing::sheet_label> label;
        if (line.labels)
            label =
                printing::sheet_label{sheet.seed, static_cast<int>(sheet.pages.size()), job, recipe.count};
        printer.start_job(
            target, job_document_info(one_output ? recipe : worksheet::recipe{sheet.options, sheet.seed, 1}),
            label);
        worksheet::print_worksheet_pages(sheet, port, keyboard);
        const printing::job_report report = printer.finish_job();
        if (report.what == printing::job_report::outcome::pending)
            pending_seeds.push_back(sheet.seed);
        if (!said(report, job, recipe.count, sheet.seed, status))
            return status;
    }
    const printing::job_report end = printer.finish_run();
    using outcome = printing::job_report::outcome;
    if (end.what == outcome::failed || end.what == outcome::cancelled)
        return cannot_print(end.where, end.reason);
    // Jobs in a file are printed once the file is whole.
    for (std::size_t i = 0; i < pending_seeds.size(); ++i)
        if (!said(end, static_cast<int>(i + 1), recipe.count, pending_seeds[i], status))
            return status;
    return 0;
}

} // namespace app
