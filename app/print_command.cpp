#include "print_command.h"

#include "app/job_description.h"
#include "app/print_message.h"
#include "options/screen.h"
#include "options/settings.h"
#include "platform/keyboard.h"
#include "platform/wn.h"
#include "printing/target.h"
#include "worksheet/ports.h"
#include "worksheet/print_job.h"
#include "worksheet/random.h"

#include <cstdlib>
#include <string>

namespace {

struct device_printer final : printer_port {
    explicit device_printer(printing::printer& to) : device(to) {}
    void write(const char* bytes, std::size_t count) override { device.write(bytes, count); }
    void flush() override { device.flush(); }
    printing::printer& device;
};

struct terminal_keyboard final : keyboard_port {
    bool key_waiting() override { return ::key_waiting(); }
    std::uint16_t read_key() override { return ::read_key(); }
};

} // namespace

void print_from_form(printing::printer& printer)
{
    wn_handle wait = wn_create(0, 10, 16, 44, 3, 0x70, 0x47);
    wn_putsa(wait, 1, 1, "Please wait while the problems are printed", 0x03);

    // A PDF of the job says how to make it again: its seed is the
    // generator's state now, before the job draws.
    printer.start_job(printing::choose_print_target(std::getenv("TALLORA_PRINTER")),
                      job_pdf_info(random_state(), worksheet_options, 1));
    device_printer port(printer);
    terminal_keyboard keyboard;
    run_print_job(port, keyboard);
    const std::string message = print_job_message(printer.finish_job());

    wn_close(wait);
    if (!message.empty())
        show_message(message.c_str());
}
