// How quickly Esc gives up a job on a printer that takes nothing (a FIFO
// nobody reads): from the key to the message that says so on the form.
#include "tallora_fixture.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace {

using clock_type = std::chrono::steady_clock;
using namespace tallora_e2e;

constexpr double goal_seconds = 0.2;
constexpr std::string_view not_ready = "The printer is not ready - Esc cancels";

// Reads just as many characters as the notice has, 38, so whatever follows it on the row cannot
// spoil the comparison.
bool notice_shown(const e2e::terminal_session& s)
{
    return s.text(13, 20, static_cast<int>(not_ready.size())) == not_ready;
}

} // namespace

int main()
{
    constexpr int rounds = 5;
    temp_dir dir;
    const std::string fifo = dir / "printer";
    // Nothing here ever opens the FIFO for reading, so a writer finds no reader in any round and
    // the job stays blocked until Esc.
    if (mkfifo(fifo.c_str(), 0600) != 0) {
        std::fprintf(stderr, "mkfifo: %s\n", std::strerror(errno));
        return 1;
    }
    start_options options;
    options.env = {{"TALLORA_PRINTER", fifo}};
    auto t = start_tallora(options);
    if (!wait_for_form(*t)) {
        std::fprintf(stderr, "the form never appeared\n");
        return 1;
    }
    const std::string cancelled = "Printing to " + fifo + " cancelled: not ready";
    std::vector<double> seconds;
    for (int round = 0; round < rounds; ++round) {
        press(*t, k_end);
        press(*t, k_f10);
        if (!t->wait_until(notice_shown, e2e::default_timeout, "the not-ready notice"))
            return 1;
        // The clock starts only once the notice is up, so the time from F10 to the notice is not
        // counted, but sending Esc is.
        const auto pressed = clock_type::now();
        press(*t, k_esc);
        if (!t->wait_until([&](const e2e::terminal_session& s) { return form_shown(s, 1, cancelled); },
                           e2e::default_timeout, cancelled))
            return 1;
        seconds.push_back(std::chrono::duration<double>(clock_type::now() - pressed).count());
    }
    // Sorting puts the median of the five times at index 2 and the worst at the back; the goal is
    // held against the worst.
    std::sort(seconds.begin(), seconds.end());
    std::printf(
        "Esc to a cancelled job on a blocked printer: median %.3f s, worst %.3f s of %d (goal < %.1f s) %s\n",
        seconds[seconds.size() / 2], seconds.back(), rounds, goal_seconds,
        seconds.back() < goal_seconds ? "met" : "MISSED");
    // A missed goal still exits with 0; 1 means that the set-up or a wait failed.
    return 0;
}
