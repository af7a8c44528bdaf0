#include "cli/print_command.h"

#include "io/screen_text.h"
#include "io/staged_file.h"
#include "printing/printer.h"
#include "printing/stall.h"
#include "printing/target.h"
#include "run/run.h"
#include "run/words.h"
#include "worksheet/sheet.h"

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

namespace cli {
namespace {

using io::screen_text;

// One line on standard error. A path may hold any byte: what a terminal
// would act on or hide (a newline, an escape sequence, a bidi override, a
// zero-width character) shows as "?", as on the form.
void say(const std::string& line) { std::fprintf(stderr, "tallora: %s\n", screen_text(line).c_str()); }

// "cannot print to WHERE: REASON", and the run's exit status.
int cannot_print(const std::string& where, const std::string& reason)
{
    const run::outcome_words words =
        run::describe({1, 1, 0, {printing::job_report::outcome::failed, where, 0, reason}});
    say(words.lead + words.where + words.tail);
    return 1;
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

// What -o wrote, which its name chose: " (a PDF)", or printer bytes.
std::string output_kind(const printing::print_target& target)
{
    if (target.kind == printing::target_kind::output_pdf)
        return " (a PDF)";
    if (target.kind != printing::target_kind::output)
        return {};
    return target.where == "-" ? " (printer bytes)" : " (printer bytes: name it .pdf for a PDF)";
}

// One line for each job: "job 2 of 3 printed to tallora-005.pdf (seed
// 1812433253)", "answer key 2 of 3 printed to class-keys.pdf (a PDF) (seed
// 1812433253)"; a job that did not print stops the run.
void say_result(const run::job_result& result, const std::string& kind)
{
    const run::outcome_words words = run::describe(result);
    if (!words.printed) {
        cannot_print(result.report.where, result.report.reason);
        return;
    }
    say((result.answer_key ? "answer key " : "job ") + std::to_string(result.job) + " of " +
        std::to_string(result.jobs) + " " + words.lead + words.where + words.tail + kind + " (seed " +
        std::to_string(result.seed) + ")");
}

} // namespace

int run_print_command(const run::command_line& line, const run::environment_settings& environment,
                      bool stdout_open)
{
    // Ctrl+C, a kill or a hang-up leaves no hidden half-written file.
    io::remove_staged_files_on_signals("tallora");
    worksheet::recipe recipe = line.recipe;
    if (!line.seed_given)
        recipe.seed = run::fresh_seed();

    printing::print_target target;
    std::string waited_for;
    if (line.output) {
        target = printing::choose_output_target(*line.output);
        waited_for = printing::shown_name(target);
        if (*line.output == "-" && !stdout_open)
            return cannot_print(waited_for, std::strerror(EBADF));
    } else {
        const std::optional<std::string>& given = line.printer ? line.printer : environment.printer;
        const char* name = given ? given->c_str() : nullptr;
        target = printing::choose_print_target(name);
        waited_for = name != nullptr && *name != '\0' ? name : "the default printer";
    }
    printing::printer printer(environment.limits.printing);
    waiting_note note(waited_for);
    printer.set_stall_watch(&note);
    worksheet::no_keyboard keyboard;
    const std::string kind = output_kind(target);
    const run::run_report run =
        run::run_order({recipe, {line.labels, line.keys, line.duplex, line.title}}, {printer, target},
                       keyboard, [&](const run::job_result& result) { say_result(result, kind); });
    if (run.output_failure)
        return cannot_print(run.output_failure->where, run.output_failure->reason);
    return run.ok() ? 0 : 1;
}

} // namespace cli
