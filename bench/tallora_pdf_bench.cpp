// Peak resident memory and time of tallora-pdf, the program as users run it,
// on long printer streams: Tallora's own print jobs one after another (1 MB,
// 100 MB, 10 000 sheets) and 100 MB of text that fills every line. The
// goals: a peak under 64 MB whatever the input, and at least 20 MB of
// stream a second into a PDF.
//
// Before those, the PDF of one print job as `tallora print --seed 1` makes
// it: its size a sheet for a one-page and a nine-page job, against what
// cairo's PDF surface wrote (4.5 and 1.75 kB a sheet), and the time
// tallora-pdf takes on the nine-page job. `--against OTHER-TALLORA-PDF` times
// another build of it on the same job, such as one of an earlier commit.
#include "print_jobs.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr double peak_goal_mb = 64;
constexpr int job_runs = 30;
constexpr double speed_goal_mb_per_s = 20;
constexpr double mb = 1024.0 * 1024.0;

struct input {
    const char* name;
    std::string file;
    std::uint64_t bytes = 0;
    std::size_t sheets = 0;
};

// Print jobs, each of ten sheets, until the stream has `bytes` or `sheets`.
input jobs(const char* name, const std::string& file, std::uint64_t bytes, std::size_t sheets)
{
    std::ofstream out(file, std::ios::binary);
    input in{name, file};
    for (unsigned k = 0; in.bytes < bytes && in.sheets < sheets; ++k) {
        const std::string job = bench_jobs::job_stream(k % 2 == 1, k % 2 == 0, 2024 + k);
        out << job;
        in.bytes += job.size();
        in.sheets += 10;
    }
    return in;
}

// Sheets of 66 full lines of 80 characters.
input dense_text(const char* name, const std::string& file, std::uint64_t bytes)
{
    std::string sheet;
    for (int line = 0; line < 66; ++line) {
        for (int column = 0; column < 80; ++column)
            sheet += static_cast<char>('!' + (line * 7 + column) % 94);
        sheet += line < 65 ? "\r\n" : "\r\f";
    }
    std::ofstream out(file, std::ios::binary);
    input in{name, file};
    while (in.bytes < bytes) {
        out << sheet;
        in.bytes += sheet.size();
        ++in.sheets;
    }
    return in;
}

struct outcome {
    bool ok = false;
    double seconds = 0;
    double peak_mb = 0;
};

outcome run_tool(const std::string& input, const std::string& output)
{
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        execl(TALLORA_PDF, TALLORA_PDF, "-o", output.c_str(), input.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (child < 0 || wait4(child, &status, 0, &usage) != child)
        return {};
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    return {WIFEXITED(status) && WEXITSTATUS(status) == 0, took.count(), usage.ru_maxrss / 1024.0};
}

// The standard output of `argv`, and whether it ended well.
bool output_of(const std::vector<const char*>& argv, std::string& output)
{
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0)
        return false;
    const pid_t child = fork();
    if (child == 0) {
        dup2(pipe_ends[1], STDOUT_FILENO);
        close(pipe_ends[0]);
        close(pipe_ends[1]);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDERR_FILENO);
        std::vector<char*> args;
        for (const char* a : argv)
            args.push_back(const_cast<char*>(a));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    close(pipe_ends[1]);
    char buffer[65536];
    ssize_t got;
    while ((got = read(pipe_ends[0], buffer, sizeof buffer)) > 0)
        output.append(buffer, static_cast<std::size_t>(got));
    close(pipe_ends[0]);
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Wall and CPU time of `tool` drawing `input` to standard output (thrown
// away), the median of `job_runs` runs.
struct job_time {
    bool ok = true;
    double wall_ms = 0;
    double cpu_ms = 0;
};

job_time time_tool(const char* tool, const std::string& input)
{
    std::vector<double> walls, cpus;
    job_time t;
    for (int i = 0; i < job_runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        const pid_t child = fork();
        if (child == 0) {
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, STDOUT_FILENO);
            execl(tool, tool, "-o", "-", input.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        int status = 0;
        rusage usage{};
        if (child < 0 || wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) ||
            WEXITSTATUS(status) != 0)
            t.ok = false;
        const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
        walls.push_back(took.count());
        cpus.push_back((usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
                       (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3);
    }
    std::sort(walls.begin(), walls.end());
    std::sort(cpus.begin(), cpus.end());
    t.wall_ms = walls[walls.size() / 2];
    t.cpu_ms = cpus[cpus.size() / 2];
    return t;
}

// The size a sheet of the PDFs of a one-page and a nine-page job, and the
// time of tallora-pdf (and of `against`, if given) on the nine-page one.
bool job_figures(const std::string& dir, const char* against)
{
    struct job_size {
        const char* pages;
        double goal_kb; // cairo's PDF surface
    };
    bool ok = true;
    std::printf(
        "  the PDF of a print job (tallora print --seed 1 --pages N -o -), a sheet goal at most cairo's:\n");
    for (const job_size& j : {job_size{"1", 4.5}, job_size{"9", 1.75}}) {
        const std::string stream_file = dir + "/job-" + j.pages + ".prn";
        std::string stream, pdf;
        const bool made =
            output_of({TALLORA_BINARY, "print", "--seed", "1", "--pages", j.pages, "-o", "-"}, stream);
        std::ofstream(stream_file, std::ios::binary) << stream;
        if (!made || !output_of({TALLORA_PDF, "-o", "-", stream_file.c_str()}, pdf)) {
            std::printf("    %s pages: FAILED\n", j.pages);
            ok = false;
            continue;
        }
        const std::size_t count_at = pdf.find("/Type /Pages /Count ");
        const std::size_t sheets = count_at == std::string::npos ? 0 : std::stoul(pdf.substr(count_at + 20));
        const double per_sheet = static_cast<double>(pdf.size()) / 1024.0 / static_cast<double>(sheets);
        std::printf("    %s page%s + key: %2zu sheets, %6zu bytes, %5.2f kB a sheet   goal <= %.2f kB: %s\n",
                    j.pages, j.pages[0] == '1' ? " " : "s", sheets, pdf.size(), per_sheet, j.goal_kb,
                    per_sheet <= j.goal_kb ? "met" : "MISSED");
    }
    const std::string nine = dir + "/job-9.prn";
    const job_time ours = time_tool(TALLORA_PDF, nine);
    std::printf(
        "  tallora-pdf on the nine-page job to standard output, median of %d runs: %6.2f ms wall, %6.2f ms "
        "CPU%s\n",
        job_runs, ours.wall_ms, ours.cpu_ms, ours.ok ? "" : " FAILED");
    ok = ok && ours.ok;
    if (against) {
        const job_time theirs = time_tool(against, nine);
        std::printf("  %s on the same job:  %6.2f ms wall, %6.2f ms CPU%s\n", against, theirs.wall_ms,
                    theirs.cpu_ms, theirs.ok ? "" : " FAILED");
        std::printf("  this build takes %.2f of its wall time and %.2f of its CPU time; goal: less: %s\n",
                    ours.wall_ms / theirs.wall_ms, ours.cpu_ms / theirs.cpu_ms,
                    ours.wall_ms < theirs.wall_ms && ours.cpu_ms < theirs.cpu_ms ? "met" : "MISSED");
        ok = ok && theirs.ok;
    }
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    const char* against = nullptr;
    if (argc == 3 && std::string(argv[1]) == "--against") {
        against = argv[2];
    } else if (argc != 1) {
        std::fprintf(stderr, "usage: tallora_pdf_bench [--against OTHER-TALLORA-PDF]\n");
        return 2;
    }
    std::string dir = (std::filesystem::temp_directory_path() / "tallora-pdf-bench-XXXXXX").string();
    if (!mkdtemp(dir.data())) {
        std::perror("tallora_pdf_bench: mkdtemp");
        return 1;
    }
    const std::uint64_t unlimited = UINT64_MAX;
    const std::vector<input> inputs = {
        jobs("print jobs, 1 MB", dir + "/jobs-1.prn", 1 << 20, SIZE_MAX),
        jobs("print jobs, 100 MB", dir + "/jobs-100.prn", 100 << 20, SIZE_MAX),
        jobs("print jobs, 10 000 sheets", dir + "/sheets.prn", unlimited, 10'000),
        dense_text("full lines of text, 100 MB", dir + "/text.prn", 100 << 20),
    };

    // Start-up (loading the font configuration and the fonts) costs the
    // same whatever the input: the fastest of a few runs on one sheet.
    {
        std::ofstream(dir + "/one.prn") << "x\f";
    }
    double startup = 1e9;
    for (int i = 0; i < 5; ++i)
        startup = std::min(startup, run_tool(dir + "/one.prn", dir + "/one.pdf").seconds);
    std::printf(
        "tallora_pdf_bench: %s, wall time on this machine; goals: peak < %.0f MB, >= %.0f MB/s to PDF\n",
        TALLORA_PDF, peak_goal_mb, speed_goal_mb_per_s);
    std::printf("  start-up, one sheet: %.3f s\n", startup);
    bool ok = job_figures(dir, against);
    for (const input& in : inputs) {
        for (const char* extension : {".pdf", ".png"}) {
            // PNG pages take far longer than PDF ones; one input shows them.
            if (std::string(extension) == ".png" && in.bytes > (2u << 20))
                continue;
            const std::string output = dir + "/out" + extension;
            const outcome o = run_tool(in.file, output);
            std::uintmax_t out_bytes = 0;
            for (const auto& entry : std::filesystem::directory_iterator(dir)) {
                if (entry.path().filename().string().starts_with("out"))
                    out_bytes += entry.file_size();
            }
            const double speed = static_cast<double>(in.bytes) / mb / o.seconds;
            std::printf("  %-28s to %s  %7.1f MB, %6zu sheets: %s %7.2f s  %6.1f MB/s  peak %5.1f MB  "
                        "out %7.1f MB  peak goal %s",
                        in.name, extension + 1, static_cast<double>(in.bytes) / mb, in.sheets,
                        o.ok ? "  " : "FAILED", o.seconds, speed, o.peak_mb,
                        static_cast<double>(out_bytes) / mb, o.peak_mb < peak_goal_mb ? "met" : "MISSED");
            if (std::string(extension) == ".pdf") {
                std::printf(", speed goal %s (%.1f MB/s after start-up)",
                            speed >= speed_goal_mb_per_s ? "met" : "MISSED",
                            static_cast<double>(in.bytes) / mb / std::max(o.seconds - startup, 1e-3));
            }
            std::printf("\n");
            ok = ok && o.ok;
            for (const auto& entry : std::filesystem::directory_iterator(dir)) {
                if (entry.path().filename().string().starts_with("out"))
                    std::filesystem::remove(entry.path());
            }
        }
        std::filesystem::remove(in.file);
    }
    std::filesystem::remove_all(dir);
    return ok ? 0 : 1;
}
