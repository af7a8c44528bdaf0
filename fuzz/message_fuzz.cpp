// The message row's fitter (options::message_line, form::print_job_message)
// on any names, reasons and outcomes.
//
// An input is a byte that chooses the outcome and whether Esc stopped the
// job, four bytes of seed, then the name and the reason, split at the first
// byte 0.
//
// Properties: a message shows what is there and nothing a terminal would act
// on or hide (screen_text leaves it as it is); it fits the row, counted in
// columns, whenever the words around the name leave room for a shortened
// name; the reason and the seed's words stand in it whole; the row written
// for any text is exactly 76 columns with no control character in it.
#include "form/print_message.h"
#include "fuzz_check.h"
#include "io/screen_text.h"
#include "options/form_text.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

using outcome = printing::job_report::outcome;

constexpr outcome outcomes[] = {outcome::delivered, outcome::appended,  outcome::saved,  outcome::queued,
                                outcome::failed,    outcome::cancelled, outcome::pending};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 5)
        return 0;
    const outcome what = outcomes[data[0] % std::size(outcomes)];
    const bool stopped = (data[0] & 0x80) != 0;
    const std::uint32_t seed = static_cast<std::uint32_t>(data[1]) << 24 |
                               static_cast<std::uint32_t>(data[2]) << 16 |
                               static_cast<std::uint32_t>(data[3]) << 8 | data[4];
    const std::string_view rest(reinterpret_cast<const char*>(data) + 5, size - 5);
    const std::size_t split = rest.find('\0');
    const std::string name(rest.substr(0, split));
    const std::string reason(split == std::string_view::npos ? std::string_view() : rest.substr(split + 1));

    const std::string row = options::message_line(std::string(rest));
    fuzz_check(io::screen_columns(row) == 76, "a row is 76 columns");
    fuzz_check(io::screen_text(row) == row, "a row holds nothing a terminal acts on");

    const printing::job_report report{what, name, static_cast<int>(seed & 0x7FFFFFFF), reason};
    const std::string message = form::print_job_message(
        report, seed, stopped ? worksheet::print_end::interrupted : worksheet::print_end::complete);
    if (what == outcome::pending) {
        fuzz_check(message.empty(), "a job still to come says nothing yet");
        return 0;
    }
    fuzz_check(io::screen_text(message) == message, "a message shows what is there");
    const std::string shown_reason = io::screen_text(reason);
    const bool failure = what == outcome::failed || what == outcome::cancelled;
    if (failure)
        fuzz_check(message.find(shown_reason) != std::string::npos, "the reason stands whole");
    else
        fuzz_check(message.find("sheet " + std::to_string(seed)) != std::string::npos, "the sheet is named");
    // The words around the name: the longest lead there is, and the tail.
    const std::size_t around = 40 + (failure ? io::screen_columns(shown_reason) : 0);
    if (around + 3 <= options::message_row_capacity)
        fuzz_check(io::screen_columns(message) <= options::message_row_capacity, "a message fits the row");
    const std::string on_row = options::message_line(message);
    fuzz_check(io::screen_columns(on_row) == 76, "the message's row is 76 columns");
    return 0;
}
