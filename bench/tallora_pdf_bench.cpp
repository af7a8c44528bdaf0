// Peak resident memory and time of tallora-pdf, the program as users run it,
// on long printer streams: Tallora's own print jobs one after another (1 MB,
// 100 MB, 10 000 sheets) and 100 MB of text that fills every line. The
// goals: a peak under 64 MB whatever the input, and at least 20 MB of
// stream a second into a PDF.
#include "print_jobs.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr double peak_goal_mb = 64;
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

} // namespace

int main()
{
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
    bool ok = true;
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
