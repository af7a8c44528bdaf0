#include "worksheet/print_job.h"

#include "options/screen.h"
#include "platform/keyboard.h"
#include "platform/printer.h"
#include "platform/wn.h"
#include "worksheet/ports.h"
#include "worksheet/problem_store.h"
#include "worksheet/worksheet_pages.h"

#include <string>

namespace {

struct device_printer final : printer_port {
    void write(const char* bytes, std::size_t count) override { printer_write(bytes, count); }
    void flush() override { printer_flush(); }
};

struct terminal_keyboard final : keyboard_port {
    bool key_waiting() override { return ::key_waiting(); }
    std::uint16_t read_key() override { return ::read_key(); }
};

} // namespace

void run_print_job()
{
    wn_handle wait = wn_create(0, 10, 16, 44, 3, 0x70, 0x47);
    wn_putsa(wait, 1, 1, "Please wait while the problems are printed", 0x03);
    generate_problems();

    device_printer printer;
    terminal_keyboard keyboard;
    printer_start_job();
    print_worksheet_pages(printer, keyboard);
    const std::string trouble = printer_finish_job();

    wn_close(wait);
    if (!trouble.empty())
        show_message(trouble.c_str());
}
