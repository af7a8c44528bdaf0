// How soon F2 shows the preview of a nine-page sheet: from the key to the
// whole window on the screen, through the real program in a terminal; and
// the part of it spent making the sheet's lines, in this process. The goal
// is 20 ms from F2.
#include "printing/sheet_view.h"
#include "tallora_fixture.h"
#include "worksheet/sheet.h"
#include "worksheet/worksheet_pages.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

using clock_type = std::chrono::steady_clock;
using namespace tallora_e2e;

double milliseconds_since(clock_type::time_point start)
{
    return std::chrono::duration<double, std::milli>(clock_type::now() - start).count();
}

} // namespace

int main()
{
    constexpr int rounds = 30;
    constexpr double goal_ms = 20;

    // Making the lines of a nine-page division sheet and its key.
    options::worksheet_options values;
    values.operation = '/';
    values.pages = '9';
    worksheet::random_generator generator{1};
    std::vector<double> making;
    for (int i = 0; i < 200; ++i) {
        const worksheet::sheet sheet = worksheet::generate_sheet(values, generator);
        const auto t0 = clock_type::now();
        const std::vector<printing::view_sheet> lines = printing::view_sheets(worksheet::sheet_bytes(sheet));
        making.push_back(milliseconds_since(t0));
        if (lines.size() != 10)
            return 1;
    }
    std::sort(making.begin(), making.end());

    start_options options;
    options.args = {"--operation", "/", "--pages", "9"};
    auto session = start_tallora(options);
    e2e::terminal_session& t = *session;
    if (!wait_for_form(t)) {
        std::fprintf(stderr, "the form never appeared\n");
        return 1;
    }
    std::vector<double> shown;
    for (int i = 0; i < rounds; ++i) {
        const auto t0 = clock_type::now();
        press(t, k_f2);
        if (!t.wait_for_text(22, 2, "Up Down PgUp PgDn")) {
            std::fprintf(stderr, "the preview never appeared\n");
            return 1;
        }
        shown.push_back(milliseconds_since(t0));
        press(t, k_esc);
        if (!wait_for_form(t))
            return 1;
    }
    std::sort(shown.begin(), shown.end());
    const auto at = [](const std::vector<double>& v, double q) {
        return v[static_cast<std::size_t>(q * static_cast<double>(v.size() - 1))];
    };
    std::printf("nine-page division sheet, preview\n");
    std::printf("  lines of the sheet and its key, in process: median %.2f ms, max %.2f ms\n",
                at(making, 0.5), making.back());
    std::printf(
        "  F2 to the whole window on the terminal (%d times): median %.1f ms, 90th %.1f ms, max %.1f ms\n",
        rounds, at(shown, 0.5), at(shown, 0.9), shown.back());
    std::printf("  goal: within %.0f ms of F2: %s\n", goal_ms, at(shown, 0.9) <= goal_ms ? "met" : "NOT met");
    return 0;
}
