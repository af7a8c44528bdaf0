#include "print_command.h"

#include "app/job_description.h"
#include "app/print_message.h"
#include "platform/input_wait.h"
#include "platform/keyboard.h"
#include "platform/wn.h"
#include "printer_port.h"
#include "printing/stall.h"
#include "printing/target.h"
#include "worksheet/worksheet_pages.h"

#include <chrono>
#include <cstdlib>
#include <string>

namespace app {
namespace {

constexpr int wait_interior = 0x70; // black on light grey
constexpr int wait_frame = 0x47;    // light grey on red
constexpr int wait_text = 0x03;     // cyan on black
// The wait window's interior: 44 columns by 3 rows.
constexpr int wait_width = 44;
constexpr int notice_row = 2;
constexpr const char* not_ready = "The printer is not ready - Esc cancels";

// The job looks for Esc between rows; once the job is given up no key is
// taken from the user any more.
struct terminal_keyboard final : worksheet::keyboard_port {
    explicit terminal_keyboard(const printing::printer& of) : device(of) {}
    bool key_waiting() override { return !device.cancelled() && ::key_waiting(); }
    std::uint16_t read_key() override { return ::read_key(); }
    const printing::printer& device;
};

// While the printer takes nothing, the form follows resizes and the keys
// are watched. Once the printer has kept the job waiting a while, the wait
// window says so, and from then on Esc gives the job up; an Esc typed
// before stays for the job (stop after the row).
class wait_window_watch final : public printing::stall_watch {
public:
    explicit wait_window_watch(wn_handle window) : window_(window) {}

    bool wait(int fd, short events, std::chrono::milliseconds pause, bool told) override
    {
        wait_for_input(fd, events, static_cast<int>(pause.count()), keys_waiting());
        return !(told && take_esc_after(keys_before_notice_));
    }

    void printer_stalled() override
    {
        const int column = (wait_width - static_cast<int>(std::char_traits<char>::length(not_ready))) / 2;
        wn_puts(window_, notice_row, column, not_ready);
        notice_shown_ = true;
        keys_before_notice_ = keys_waiting();
    }

    void printer_ready() override
    {
        if (notice_shown_)
            wn_puts(window_, notice_row, 0, std::string(wait_width, ' ').c_str());
        notice_shown_ = false;
    }

private:
    wn_handle window_;
    bool notice_shown_ = false;
    std::size_t keys_before_notice_ = 0;
};

} // namespace

std::string print_from_form(printing::printer& printer, const worksheet::sheet& sheet)
{
    wn_handle wait = wn_create(0, 10, 16, wait_width, 3, wait_interior, wait_frame);
    wn_putsa(wait, 1, 1, "Please wait while the problems are printed", wait_text);

    wait_window_watch watch(wait);
    printer.set_stall_watch(&watch);
    // A PDF of the job says how to make it again.
    printer.start_job(printing::choose_print_target(std::getenv("TALLORA_PRINTER")),
                      job_document_info({sheet.options, sheet.seed, 1}));
    printing_port port(printer);
    terminal_keyboard keyboard(printer);
    const worksheet::print_end end = worksheet::print_worksheet_pages(sheet, port, keyboard);
    const std::string message = print_job_message(printer.finish_job(), sheet.seed, end);
    printer.set_stall_watch(nullptr);

    wn_close(wait);
    return message;
}

} // namespace app
