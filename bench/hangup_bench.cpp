// What a program costs once its terminal has gone: CPU time and wall time
// from the hang-up until it has ended, on the form and while the Alt+D shell
// runs, with SIGHUP ignored (as under nohup) and not.
#include "process_cpu.h"
#include "tallora_fixture.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

using clock_type = std::chrono::steady_clock;

// Waits up to `bound` for the process to end, leaving it unreaped so that
// its statistics can still be read.
bool ended_within(pid_t pid, std::chrono::milliseconds bound)
{
    const int handle = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (handle < 0)
        return false;
    pollfd ended{handle, POLLIN, 0};
    const bool done = poll(&ended, 1, static_cast<int>(bound.count())) == 1;
    close(handle);
    return done;
}

struct scenario {
    const char* name;
    bool hangup_ignored;
    bool in_shell;
};

struct run {
    double cpu_ms = -1;
    double wall_ms = -1;
};

// One start, a hang-up and the end: the CPU the program itself used after
// the hang-up (its scheduler count before and after; a child's CPU would be
// added to the program's resource use once reaped) and the time until it
// had ended.
run measure(const scenario& s)
{
    tallora_e2e::temp_dir dir;
    tallora_e2e::start_options options;
    options.hangup_ignored = s.hangup_ignored;
    options.shell = dir.script("shell", "echo shell-running\nexec sleep 30\n");
    auto session = tallora_e2e::start_tallora(options);
    e2e::terminal_session& t = *session;
    run result;
    if (!tallora_e2e::wait_for_form(t))
        return result;
    if (s.in_shell) {
        tallora_e2e::press(t, tallora_e2e::k_alt_d);
        if (!t.wait_for_text(1, 0, "shell-running"))
            return result;
    }
    const long long before = bench::cpu_nanoseconds(t.pid());
    const auto t0 = clock_type::now();
    t.hang_up();
    if (!ended_within(t.pid(), std::chrono::seconds(30)))
        return result;
    result.wall_ms = std::chrono::duration<double, std::milli>(clock_type::now() - t0).count();
    const long long after = bench::cpu_nanoseconds(t.pid());
    if (before < 0 || after < 0)
        return result;
    result.cpu_ms = static_cast<double>(after - before) / 1e6;
    return result;
}

} // namespace

int main()
{
    constexpr int runs = 7;
    constexpr double cpu_goal_ms = 10;
    const scenario scenarios[] = {
        {"form, SIGHUP ignored", true, false},
        {"form, SIGHUP default", false, false},
        {"shell, SIGHUP ignored", true, true},
        {"shell, SIGHUP default", false, true},
    };
    std::printf("CPU used by a hung-up process until it exits (goal < %.0f ms), %d runs each\n", cpu_goal_ms,
                runs);
    std::printf(
        "(with the shell running, a child that ignores the hang-up is given 250 ms before it is killed)\n");
    for (const scenario& s : scenarios) {
        std::vector<double> cpu;
        std::vector<double> wall;
        for (int i = 0; i < runs; ++i) {
            const run r = measure(s);
            if (r.cpu_ms < 0) {
                std::fprintf(stderr, "%s: no measurement (did not end, or no scheduler statistics)\n",
                             s.name);
                return 1;
            }
            cpu.push_back(r.cpu_ms);
            wall.push_back(r.wall_ms);
        }
        std::sort(cpu.begin(), cpu.end());
        std::sort(wall.begin(), wall.end());
        std::printf(
            "  %-22s CPU median %6.2f ms, worst %6.2f ms %s; gone after median %6.1f ms, worst %6.1f ms\n",
            s.name, cpu[cpu.size() / 2], cpu.back(), cpu.back() < cpu_goal_ms ? "met" : "MISSED",
            wall[wall.size() / 2], wall.back());
    }
    return 0;
}
