#include "print_cli.h"

#include "app/job_description.h"
#include "io/output_file.h"
#include "options/form_text.h"
#include "printer_port.h"
#include "printing/printer.h"
#include "printing/target.h"
#include "render/draw.h"
#include "render/page_model.h"
#include "render/paper.h"
#include "worksheet/ports.h"
#include "worksheet/print_job.h"
#include "worksheet/random.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <poll.h>
#include <unistd.h>

namespace {

// Nobody at a keyboard: nothing stops a job half way.
struct no_keyboard final : keyboard_port {
    bool key_waiting() override { return false; }
    std::uint16_t read_key() override { return 0; }
};

struct to_memory final : printer_port {
    void write(const char* data, std::size_t count) override { bytes.append(data, count); }
    void flush() override {}
    std::string bytes;
};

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

bool names_pdf(std::string_view path)
{
    if (path.size() < 4)
        return false;
    std::string extension(path.substr(path.size() - 4));
    for (char& c : extension)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return extension == ".pdf";
}

// With no one at a screen, standard error says why the run waits, once for
// each stall; Ctrl+C gives up, as for any command.
class waiting_note final : public printing::stall_watch {
public:
    explicit waiting_note(std::string printer) : printer_(std::move(printer)) {}

    bool keep_waiting(int fd, short events, std::chrono::milliseconds pause,
                      std::chrono::milliseconds stalled) override
    {
        if (stalled >= printer_patience && !said_) {
            say("waiting for " + printer_ + ", which takes nothing (Ctrl+C gives up)");
            said_ = true;
        }
        struct pollfd ready {
            fd, events, 0
        };
        ::poll(&ready, fd >= 0 ? 1 : 0, static_cast<int>(pause.count()));
        return true;
    }

    void printer_ready() override { said_ = false; }

private:
    std::string printer_;
    bool said_ = false;
};

// --printer, or TALLORA_PRINTER, or the default: each job to the printer on
// its own, as F10 sends it.
int print_to_printer(const command_line& line)
{
    const char* name = line.printer ? line.printer->c_str() : std::getenv("TALLORA_PRINTER");
    const printing::print_target target = printing::choose_print_target(name);
    printing::printer printer;
    waiting_note note(name != nullptr && *name != '\0' ? name : "the default printer");
    printer.set_stall_watch(&note);
    printing_port port(printer);
    no_keyboard keyboard;
    for (int job = 1; job <= line.count; ++job) {
        const std::uint32_t seed = random_state();
        printer.start_job(target, job_pdf_info(seed, worksheet_options, 1));
        run_print_job(port, keyboard);
        const printing::job_report report = printer.finish_job();
        using outcome = printing::job_report::outcome;
        switch (report.what) {
        case outcome::delivered: say_job(job, line.count, "printed to " + target.where, seed); break;
        case outcome::appended:
        case outcome::saved: say_job(job, line.count, "printed to " + report.where, seed); break;
        case outcome::queued:
            say_job(job, line.count,
                    "sent to printer " + report.where + " as job " + std::to_string(report.job_id), seed);
            break;
        case outcome::failed:
        case outcome::cancelled: return cannot_print(report.where, report.reason);
        }
    }
    return 0;
}

// -o FILE: every job into that one file, which appears whole or not at all
// (a device, FIFO or standard output takes each job as it is made).
int print_to_file(const command_line& line, bool stdout_open)
{
    const std::string& path = *line.output;
    const bool to_stdout = path == "-";
    const bool pdf = !to_stdout && names_pdf(path);
    const std::string where = to_stdout ? "standard output" : path;
    if (to_stdout && !stdout_open)
        return cannot_print(where, std::strerror(EBADF));
    if (to_stdout && ::isatty(STDOUT_FILENO))
        return cannot_print(where, "it is a terminal; send the printer bytes to a file or a pipe");

    io::output_file out;
    if (const int error = out.open(path); error != 0)
        return cannot_print(where, std::strerror(error));
    const bool job_by_job = !pdf && out.what() != io::output_file::kind::file;

    no_keyboard keyboard;
    std::vector<std::uint32_t> seeds;
    // A PDF is drawn job by job, a sheet at a time, so that memory holds one
    // job however many there are.
    render::interpreter printer;
    std::optional<render::pdf_stream> document;
    if (pdf)
        document.emplace(render::default_paper(), job_pdf_info(random_state(), worksheet_options, line.count),
                         [&out](std::string_view bytes) { return out.write(bytes); });
    std::string error;
    const auto draw_sheets = [&] {
        for (const render::page& sheet : printer.take_sheets())
            if (!document->add(sheet, error))
                return false;
        return true;
    };
    for (int job = 1; job <= line.count; ++job) {
        seeds.push_back(random_state());
        to_memory port;
        run_print_job(port, keyboard);
        if (pdf) {
            printer.feed(port.bytes);
            if (!draw_sheets())
                return cannot_print(where, error);
            continue;
        }
        if (const int problem = out.write(port.bytes); problem != 0)
            return cannot_print(where, std::strerror(problem));
        if (job_by_job)
            say_job(job, line.count, "printed to " + where, seeds.back());
    }
    if (pdf) {
        printer.finish();
        if (!draw_sheets() || !document->finish(error))
            return cannot_print(where, error);
    }
    if (const int problem = out.commit(); problem != 0)
        return cannot_print(where, std::strerror(problem));
    if (!job_by_job)
        for (int job = 1; job <= line.count; ++job)
            say_job(job, line.count, "printed to " + where, seeds[static_cast<std::size_t>(job - 1)]);
    return 0;
}

} // namespace

int run_print_command(const command_line& line, bool stdout_open)
{
    // A reader that goes away is a failed job with its reason, not a silent end.
    std::signal(SIGPIPE, SIG_IGN);
    set_random_state(line.seed ? *line.seed : fresh_seed());
    worksheet_options = line.options;
    return line.output ? print_to_file(line, stdout_open) : print_to_printer(line);
}
