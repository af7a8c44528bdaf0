#include "form/key_loop.h"

#include "form/form_screen.h"
#include "form/key_handling.h"
#include "keys/pc_key.h"
#include "platform/keyboard.h"
#include "platform/palette.h"
#include "platform/screen.h"
#include "platform/shell.h"
#include "platform/wn.h"
#include "preview.h"
#include "print_command.h"
#include "printing/printer.h"
#include "worksheet/sheet.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace form {
namespace {

constexpr const char* prompt = "Press F10 to print or Esc to exit";
constexpr const char* nothing_to_reprint = "No sheet printed yet - F10 prints one, F2 shows it first";

// Alt+D: the user's shell on a cleared screen, then the form as it was.
void go_to_shell()
{
    platform::wn_handle saved = platform::wn_snapshot(0, 0, 0, 80, 25);
    platform::clear_screen(platform::palette::value);
    platform::set_cursor(0, 0);
    platform::console_write("Type exit to return to Tallora\n");
    const platform::shell_outcome shell = platform::run_user_shell();
    if (!shell.started) {
        const std::string failure =
            "\nCannot start " + shell.program + ": " + shell.reason + ".  Press any key...";
        platform::console_write(failure.c_str());
        platform::console_wait_key();
    }
    platform::wn_restore(saved);
}

} // namespace

void run_key_loop(options::worksheet_options values, worksheet::random_generator& generator,
                  const printing::print_target& target, const run::layout& layout,
                  const run::time_limits& limits)
{
    using form::show_message;
    printing::printer printer(limits.printing);
    std::optional<worksheet::sheet> last_printed;
    // Keys that come before then are a print job's, not the form's.
    std::chrono::steady_clock::time_point keys_dropped_until;
    // A job: the sheet to the printer, and what became of it on the message row.
    const auto print = [&](const worksheet::sheet& sheet) {
        const form_print done = print_from_form(printer, target, sheet, layout, limits.esc_grace);
        if (!done.message.empty())
            show_message(done.message.c_str());
        keys_dropped_until = done.keys_dropped_until;
        last_printed = sheet;
    };
    std::int8_t current_field = 1;
    show_message(prompt);
    for (;;) {
        form::show_fields_and_wait(values, current_field);
        const std::uint16_t key = platform::read_key();
        // An Esc soon after one that gave a job up is the user making sure:
        // dropped without a trace, so that the job's message stays and the
        // program does not end.
        if (key == pc_key::esc && std::chrono::steady_clock::now() < keys_dropped_until)
            continue;
        // Repainted before acting, so that a refusal stays until the next key.
        show_message(prompt);
        const key_outcome outcome = handle_form_key(values, current_field, key);
        if (outcome.refusal != nullptr)
            show_message(outcome.refusal);
        switch (outcome.command) {
        case form_command::quit: return;
        case form_command::print:
            print(worksheet::generate_sheet(values, generator));
            current_field = 1;
            break;
        case form_command::preview: {
            // Looked at from a copy of the generator: only printing it moves
            // the program's on, as F10 would have.
            worksheet::random_generator after = generator;
            const worksheet::sheet sheet = worksheet::generate_sheet(values, after);
            const worksheet::recipe recipe{sheet.options, sheet.seed, 1};
            if (show_preview(sheet, run::label_for({recipe, layout}, sheet, 1)) == preview_choice::print) {
                generator = after;
                print(sheet);
                current_field = 1;
            }
            break;
        }
        case form_command::reprint:
            if (!last_printed) {
                show_message(nothing_to_reprint);
                break;
            }
            print(*last_printed);
            current_field = 1;
            break;
        case form_command::shell: go_to_shell(); break;
        case form_command::none: break;
        }
    }
}

} // namespace form
