// How quickly the options form appears, and what the program costs while it
// sits idle on the form: CPU share and bytes written to the terminal; also
// whether the clock on the form keeps up with the wall clock meanwhile.
#include "process_cpu.h"
#include "tallora_fixture.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using clock_type = std::chrono::steady_clock;

// The whole form, clock and prompt included: the last things the first pass draws.
bool form_drawn(const e2e::terminal_session& t) { return tallora_e2e::form_shown(t); }

} // namespace

int main()
{
    constexpr int starts = 5;
    constexpr auto idle = std::chrono::seconds(10);

    std::vector<double> start_seconds;
    for (int i = 0; i < starts; ++i) {
        const auto t0 = clock_type::now();
        auto session = tallora_e2e::start_tallora();
        e2e::terminal_session& t = *session;
        if (!t.wait_until(form_drawn, e2e::default_timeout, "the form")) {
            std::fprintf(stderr, "the form never appeared\n");
            return 1;
        }
        start_seconds.push_back(std::chrono::duration<double>(clock_type::now() - t0).count());
    }
    std::sort(start_seconds.begin(), start_seconds.end());

    auto session = tallora_e2e::start_tallora();
    e2e::terminal_session& t = *session;
    if (!t.wait_until(form_drawn, e2e::default_timeout, "the form")) {
        std::fprintf(stderr, "the form never appeared\n");
        return 1;
    }
    const long ticks_before = bench::cpu_ticks(t.pid());
    const long long ns_before = bench::cpu_nanoseconds(t.pid());
    const std::size_t bytes_before = t.bytes_received();
    const auto t0 = clock_type::now();
    // Idle, but looked at 50 ms into every second of the wall clock: by then
    // the time on the form should show that second (the program runs in UTC).
    int samples = 0;
    int stale = 0;
    std::string first_stale;
    while (clock_type::now() - t0 < idle) {
        const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
        const auto into_second = std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch) % 1000;
        t.pump_for(std::chrono::milliseconds(1050) - into_second);
        const std::time_t now = std::time(nullptr);
        std::tm tm{};
        gmtime_r(&now, &tm);
        char expected[16];
        std::strftime(expected, sizeof expected, "%H:%M:%S", &tm);
        ++samples;
        if (t.text(1, 70, 8) != expected) {
            ++stale;
            if (first_stale.empty())
                first_stale = t.text(1, 70, 8) + " shown at " + expected;
        }
    }
    const double elapsed = std::chrono::duration<double>(clock_type::now() - t0).count();
    const long ticks_after = bench::cpu_ticks(t.pid());
    const long long ns_after = bench::cpu_nanoseconds(t.pid());
    const std::size_t bytes = t.bytes_received() - bytes_before;
    if (t.exited() || ticks_before < 0 || ticks_after < 0) {
        std::fprintf(stderr, "the program ended during the idle measurement\n");
        return 1;
    }

    const double cpu_percent = 100.0 * static_cast<double>(ticks_after - ticks_before) /
                               static_cast<double>(sysconf(_SC_CLK_TCK)) / elapsed;
    const double bytes_per_second = static_cast<double>(bytes) / elapsed;
    const double start_median = start_seconds[start_seconds.size() / 2];
    const double start_worst = start_seconds.back();

    std::printf("form drawn after start: median %.3f s, worst %.3f s of %d starts (goal < 0.300 s) %s\n",
                start_median, start_worst, starts, start_worst < 0.3 ? "met" : "MISSED");
    std::printf("idle CPU share over %.1f s by utime+stime: %.3f%% of a core (goal < 0.5%%) %s\n", elapsed,
                cpu_percent, cpu_percent < 0.5 ? "met" : "MISSED");
    if (ns_before >= 0 && ns_after >= 0) {
        std::printf("idle CPU share by scheduler statistics: %.4f%% of a core\n",
                    100.0 * static_cast<double>(ns_after - ns_before) / 1e9 / elapsed);
    }
    std::printf("idle terminal output: %.1f bytes/s, %zu bytes in all (goal < 40 bytes/s) %s\n",
                bytes_per_second, bytes, bytes_per_second < 40 ? "met" : "MISSED");
    std::printf("clock 50 ms into a second: %d of %d samples showed an earlier second%s%s\n", stale, samples,
                stale ? ", first: " : "", first_stale.c_str());
    return 0;
}
