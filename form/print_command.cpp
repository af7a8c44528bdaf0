#include "print_command.h"

#include "form/print_message.h"
#include "platform/input_wait.h"
#include "platform/keyboard.h"
#include "platform/palette.h"
#include "platform/screen.h"
#include "platform/wn.h"
#include "printing/stall.h"
#include "printing/target.h"
#include "run/job_description.h"
#include "run/run.h"
#include "worksheet/worksheet_pages.h"

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>

namespace form {
namespace {

// The wait window's interior: 44 columns by 3 rows.
constexpr int wait_width = 44;
constexpr int notice_row = 2;
constexpr int progress_row = 0;
constexpr const char* not_ready = "The printer is not ready - Esc cancels";

// The job looks for Esc between rows; once the job is given up no key is
// taken from the user any more.
struct terminal_keyboard final : worksheet::keyboard_port {
    explicit terminal_keyboard(const printing::printer& of) : device(of) {}
    bool key_waiting() override { return !device.cancelled() && platform::key_waiting(); }
    std::uint16_t read_key() override { return platform::read_key(); }
    const printing::printer& device;
};

// While the printer takes nothing, the form follows resizes and the keys
// are watched: an Esc gives the job up at once, whether or not the printer
// has been found stalled yet. Once the printer has kept the job waiting a
// while, the wait window says so. A job that goes on longer than that shows
// how many of its sheets the printer has taken.
class wait_window_watch final : public printing::stall_watch {
public:
    wait_window_watch(platform::wn_handle window, const printing::printer& printer, std::size_t sheets)
        : window_(window), printer_(printer), sheets_(sheets), began_(std::chrono::steady_clock::now())
    {
    }

    bool wait(int fd, short events, std::chrono::milliseconds pause, std::chrono::milliseconds, bool) override
    {
        show_progress();
        // An Esc typed before the wait (with F10, or between two waits)
        // counts as much as one typed during it.
        if (platform::take_esc_after(0))
            return false;
        platform::wait_for_input(fd, events, static_cast<int>(pause.count()), platform::keys_waiting());
        return !platform::take_esc_after(0);
    }

    void printer_stalled() override
    {
        const int column = (wait_width - static_cast<int>(std::char_traits<char>::length(not_ready))) / 2;
        platform::wn_puts(window_, notice_row, column, not_ready);
        notice_shown_ = true;
    }

    void printer_ready() override
    {
        if (notice_shown_)
            platform::wn_puts(window_, notice_row, 0, std::string(wait_width, ' ').c_str());
        notice_shown_ = false;
    }

private:
    // "3 of 10 pages sent", once the job has taken a while.
    void show_progress()
    {
        const std::optional<std::size_t> sent = printer_.sheets_sent();
        if (!sent || *sent == shown_sent_ ||
            std::chrono::steady_clock::now() - began_ < printer_.limits().printer_patience)
            return;
        shown_sent_ = *sent;
        std::string progress = std::to_string(*sent) + " of " + std::to_string(sheets_) + " pages sent";
        progress.insert(0, static_cast<std::size_t>(wait_width - static_cast<int>(progress.size())) / 2, ' ');
        progress.resize(static_cast<std::size_t>(wait_width), ' ');
        platform::wn_puts(window_, progress_row, 0, progress.c_str());
    }

    platform::wn_handle window_;
    const printing::printer& printer_;
    std::size_t sheets_;
    std::chrono::steady_clock::time_point began_;
    std::size_t shown_sent_ = static_cast<std::size_t>(-1);
    bool notice_shown_ = false;
};

} // namespace

form_print print_from_form(printing::printer& printer, const printing::print_target& target,
                           const worksheet::sheet& sheet, const run::layout& layout,
                           std::chrono::milliseconds esc_grace)
{
    // A terminal too small for the form says what Esc does now.
    platform::set_too_small_esc_hint("Esc cancels printing");
    platform::wn_handle wait = platform::wn_create(0, 10, 16, wait_width, 3, platform::palette::paper,
                                                   platform::palette::alert_frame);
    platform::wn_putsa(wait, 1, 1, "Please wait while the problems are printed", platform::palette::value);

    // The worksheet pages and the answer key's sheet.
    wait_window_watch watch(wait, printer, sheet.pages.size() + 1);
    printer.set_stall_watch(&watch);
    terminal_keyboard keyboard(printer);
    // An Esc typed with F10 stops the job between rows as one typed later
    // would, however quick the job.
    platform::settle_keys();
    const run::run_report run =
        run::run_order({{sheet.options, sheet.seed, 1}, layout}, {printer, target}, keyboard);
    // With its key apart a sheet is two jobs: the message is the sheet's,
    // unless its key did not print.
    const run::job_result& job = run.ok() ? run.jobs.front() : run.jobs.back();
    const worksheet::print_end end = job.end;
    form_print done{print_job_message(job.report, job.seed, end), {}};
    printer.set_stall_watch(nullptr);
    // Keys typed while the job ran were the job's: a second Esc, or a key
    // meant for nothing, must not reach the form. When Esc ended the job,
    // an Esc a moment later is the job's too (the user making sure must not
    // end the program): the form drops it until the grace ends, rather than
    // keep the user waiting here.
    const bool by_esc = end == worksheet::print_end::interrupted || printer.cancelled();
    if (by_esc) {
        done.keys_dropped_until = std::chrono::steady_clock::now() + esc_grace;
        while (platform::keys_waiting() > 0)
            platform::read_key();
    } else {
        while (platform::key_waiting())
            platform::read_key();
    }

    platform::wn_close(wait);
    platform::set_too_small_esc_hint(nullptr);
    return done;
}

} // namespace form
