// CPU time to generate and print a nine-page sheet, pages and answer key, for
// each operation in both widths: to memory, and to a file through stdio.
#include "options/settings.h"
#include "test_support/fake_ports.h"
#include "worksheet/ports.h"
#include "worksheet/problem_store.h"
#include "worksheet/random.h"
#include "worksheet/sheet.h"
#include "worksheet/worksheet_pages.h"

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>

namespace {

using test_support::memory_printer;
using idle_keyboard = test_support::scripted_keyboard;

constexpr int jobs_per_figure = 2000;
constexpr double goal_us = 1000.0;

// Lends the printer port a stdio stream that stays the caller's: nothing here closes it. write()
// hands bytes to stdio's buffer and flush() pushes them on.
struct file_printer final : worksheet::printer_port {
    std::FILE* file;
    std::size_t written = 0;
    explicit file_printer(std::FILE* f) : file(f) {}
    void write(const char* data, std::size_t count) override { written += std::fwrite(data, 1, count, file); }
    void flush() override { std::fflush(file); }
};

// Processor time of the whole process, so time spent waiting does not count. Only the difference
// between two readings is of use.
double cpu_seconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Four-digit numbers, and the one Y/N option of the operation at "N" so that
// the rewrite and the no-remainder rule are part of the cost.
options::worksheet_options job_options(char operation, char print_large)
{
    // The options hold characters, as typed on the form: '9' is nine pages, not the number 9.
    options::worksheet_options values;
    values.operation = operation;
    values.pages = '9';
    values.digits1 = '4';
    values.digits2 = '4';
    values.allow_carry = 'N';
    values.allow_borrow = 'N';
    values.allow_remainder = 'N';
    values.print_large = print_large;
    return values;
}

// The mean over 2000 timed calls, after 200 untimed ones: 0.5 s of CPU time in the timed loop
// gives 0.5 * 1e6 / 2000 = 250 us a job.
template <typename Job>
double microseconds_per_job(Job job)
{
    // The untimed calls take first-use costs, such as cold caches, out of the figure.
    for (int i = 0; i < jobs_per_figure / 10; ++i)
        job();
    const double start = cpu_seconds();
    for (int i = 0; i < jobs_per_figure; ++i)
        job();
    return (cpu_seconds() - start) * 1e6 / jobs_per_figure;
}

} // namespace

int main()
{
    std::FILE* file = std::tmpfile();
    if (file == nullptr) {
        std::perror("tmpfile");
        return 1;
    }
    idle_keyboard keyboard;
    double worst = 0.0;

    std::printf("nine-page jobs, pages and answer key, CPU microseconds per job (%d jobs each)\n",
                jobs_per_figure);
    std::printf("%-4s %-6s %10s %12s %10s %10s\n", "op", "width", "bytes", "generate", "memory", "file");
    for (char operation : std::string("+-*/")) {
        for (char print_large : std::string("NY")) {
            const options::worksheet_options values = job_options(operation, print_large);
            // One generator serves all three measurements of a row and runs on from job to job, so
            // they time different sheets made with the same options.
            worksheet::random_generator generator;

            // Generation alone; the other two figures include it, so their excess over this one is
            // the cost of printing.
            const double generate_us =
                microseconds_per_job([&] { return worksheet::generate_sheet(values, generator); });

            memory_printer memory;
            // Room for 65536 bytes is made before the clock starts, so that growing up to that
            // size is not timed.
            memory.bytes.reserve(1 << 16);
            const double memory_us = microseconds_per_job([&] {
                // Without this the jobs would pile up, and the bytes column would show their total
                // instead of one job's size.
                memory.bytes.clear();
                worksheet::print_worksheet_pages(worksheet::generate_sheet(values, generator), memory,
                                                 keyboard);
            });

            file_printer to_file(file);
            const double file_us = microseconds_per_job([&] {
                // Each job overwrites the one before, which keeps the file from growing with the
                // number of runs. Rewinding also writes out what stdio still holds, so that cost
                // is timed too.
                std::rewind(file);
                worksheet::print_worksheet_pages(worksheet::generate_sheet(values, generator), to_file,
                                                 keyboard);
            });

            // The generate figure is left out, being part of both others.
            worst = memory_us > worst ? memory_us : worst;
            worst = file_us > worst ? file_us : worst;
            std::printf("%-4c %-6s %10zu %12.1f %10.1f %10.1f\n", operation,
                        print_large == 'Y' ? "double" : "normal", memory.bytes.size(), generate_us, memory_us,
                        file_us);
        }
    }
    // A missed goal changes only this line; the exit status stays 0.
    std::printf("slowest job: %.1f us CPU; goal under %.0f us: %s\n", worst, goal_us,
                worst < goal_us ? "met" : "NOT met");
    std::fclose(file);
    return 0;
}
