// What a class set costs: `tallora print` making 30 nine-page jobs with their
// answer keys into one PDF, into numbered PDFs in a directory and as raw
// bytes, and the set to hand out (keys apart, two-sided) into two PDFs, in
// wall time, CPU time and peak memory, per run and per job; and the same job
// from the form's F10 in a terminal, for comparison.
#include "process_cpu.h"
#include "tallora_fixture.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

using clock_type = std::chrono::steady_clock;

constexpr int jobs = 30;
constexpr int runs = 5;
constexpr double goal_seconds = 0.5;
constexpr double goal_megabytes = 32;
constexpr const char* no_cups_server = "/nonexistent/tallora-bench/cups.sock";

struct cost {
    double wall = 0;    // seconds
    double cpu = 0;     // user + system seconds
    double peak_mb = 0; // the most resident memory the process had
};

double seconds(const timeval& t)
{
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

// One run of the program with these arguments, its output thrown away.
bool run_program(const std::vector<std::string>& args, cost& measured)
{
    std::vector<std::string> strings{TALLORA_BINARY};
    strings.insert(strings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& s : strings)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const auto t0 = clock_type::now();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, TALLORA_BINARY, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return false;
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    measured.wall = std::chrono::duration<double>(clock_type::now() - t0).count();
    measured.cpu = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    measured.peak_mb = static_cast<double>(usage.ru_maxrss) / 1024; // kilobytes on Linux
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

cost median(std::vector<cost> costs)
{
    std::sort(costs.begin(), costs.end(), [](const cost& a, const cost& b) { return a.wall < b.wall; });
    return costs[costs.size() / 2];
}

// F10 on the form with nine pages, to numbered PDFs in `directory`: from the
// key to the message that names the file.
bool form_jobs(const std::string& directory, cost& per_job)
{
    using namespace tallora_e2e;
    start_options options;
    options.env = {{"TALLORA_PRINTER", directory}, {"CUPS_SERVER", no_cups_server}};
    auto session = start_tallora(options);
    e2e::terminal_session& t = *session;
    if (!wait_for_form(t))
        return false;
    press(t, ch('+'));
    press(t, ch('9'));
    if (!t.wait_until([](const e2e::terminal_session& s) { return values(s) == "+922YYYY"; }))
        return false;
    std::vector<cost> costs;
    for (int job = 1; job <= runs; ++job) {
        char name[32];
        std::snprintf(name, sizeof name, "/tallora-%03d.pdf", job);
        // "Printed to DIR/tallora-001.pdf, sheet N"
        const std::string message = "Printed to " + directory + name + ", sheet ";
        const double cpu0 = bench::cpu_seconds(t.pid());
        const auto t0 = clock_type::now();
        press(t, k_f10);
        if (!t.wait_until(
                [&](const e2e::terminal_session& s) {
                    return s.row_text(message_row).find(message) != std::string::npos;
                },
                std::chrono::seconds(30), message))
            return false;
        costs.push_back({std::chrono::duration<double>(clock_type::now() - t0).count(),
                         bench::cpu_seconds(t.pid()) - cpu0});
    }
    per_job = median(costs);
    press(t, k_esc);
    t.wait_for_exit();
    return true;
}

void report(const char* what, const cost& run, const cost* f10)
{
    std::printf("%-34s %7.3f s wall %7.3f s CPU %5.1f MB peak | per job %6.1f ms wall %6.1f ms CPU", what,
                run.wall, run.cpu, run.peak_mb, 1000 * run.wall / jobs, 1000 * run.cpu / jobs);
    if (f10 != nullptr)
        std::printf(" | %.1fx faster than F10", f10->wall / (run.wall / jobs));
    std::printf("\n");
}

} // namespace

int main()
{
    setenv("CUPS_SERVER", no_cups_server, 1);
    test_support::temp_dir dir;
    const std::string count = std::to_string(jobs);
    const std::vector<std::string> common = {"print", "--seed",  "1812433253", "--pages",
                                             "9",     "--count", count};

    struct variant {
        const char* name;
        std::vector<std::string> target;
        bool pdf;    // the goal is for PDFs
        bool memory; // and a memory goal for the set to hand out
    };
    const variant variants[] = {
        {"30 x 9 pages -o class.pdf", {"-o", dir / "class.pdf"}, true, false},
        {"30 x 9 pages --printer DIR", {"--printer", dir.path() + "/numbered"}, true, false},
        {"30 x 9 pages -o class.prn (raw)", {"-o", dir / "class.prn"}, false, false},
        {"30 x 9 --keys apart --duplex -o",
         {"-o", dir / "set.pdf", "--keys", "apart", "--duplex"},
         true,
         true},
    };

    cost f10;
    const bool form_ok = form_jobs(dir.path(), f10);

    std::printf("tallora print, median of %d runs, %d jobs of 9 pages with answer keys each\n", runs, jobs);
    for (const variant& v : variants) {
        std::vector<cost> costs;
        for (int run = 0; run < runs; ++run) {
            std::vector<std::string> args = common;
            args.insert(args.end(), v.target.begin(), v.target.end());
            if (v.target[0] == "--printer") {
                std::filesystem::remove_all(v.target[1]);
                std::filesystem::create_directory(v.target[1]);
            }
            cost c;
            if (!run_program(args, c)) {
                std::fprintf(stderr, "%s failed\n", v.name);
                return 1;
            }
            costs.push_back(c);
        }
        const cost m = median(costs);
        report(v.name, m, form_ok ? &f10 : nullptr);
        if (v.pdf)
            std::printf("%-34s goal: a class set in under %.1f s: %s\n", "", goal_seconds,
                        m.wall < goal_seconds ? "met" : "MISSED");
        if (v.memory)
            std::printf("%-34s goal: under %.0f MB at its peak: %s\n", "", goal_megabytes,
                        m.peak_mb < goal_megabytes ? "met" : "MISSED");
    }
    if (form_ok)
        std::printf("F10 on the form, 9 pages to a PDF:  per job %6.1f ms wall %6.1f ms CPU (median of %d)\n",
                    1000 * f10.wall, 1000 * f10.cpu, runs);
    else
        std::printf("F10 on the form: could not be measured\n");
    return 0;
}
