// CPU time and size of rendering a nine-page print job and its answer key:
// the printer stream to the page model, to a PDF and to PNG pages, each to
// memory. Jobs in the column layout (addition, double width) and the
// division layout (normal width), with four-digit numbers.
#include "print_jobs.h"
#include "render/draw.h"
#include "render/page_model.h"
#include "render/paper.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

namespace {

constexpr int runs = 20;
constexpr double pdf_goal_ms = 30;
constexpr std::size_t pdf_goal_bytes = 100 * 1024;

double cpu_ms()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) * 1e-6;
}

// Median CPU milliseconds of `runs` calls of `work`, after one call whose
// time is returned in `first_ms` (it includes the font lookup).
template <typename Work>
double median_ms(Work work, double& first_ms)
{
    double start = cpu_ms();
    work();
    first_ms = cpu_ms() - start;
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        start = cpu_ms();
        work();
        times.push_back(cpu_ms() - start);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

bool bench(const char* name, const std::string& stream, const render::paper& sheet)
{
    std::string error;
    bool ok = true;
    double first = 0;

    render::page_model model;
    const double interpret_ms = median_ms([&] { model = render::interpret(stream); }, first);

    std::string pdf;
    const double pdf_ms = median_ms(
        [&] {
            pdf.clear();
            render::pdf_stream document(sheet, {}, [&pdf](std::string_view bytes) {
                pdf.append(bytes);
                return 0;
            });
            for (const render::page& p : render::interpret(stream).pages)
                ok = document.add(p, error) && ok;
            ok = document.finish(error) && ok;
        },
        first);
    const double pdf_first_ms = first;

    std::size_t png_bytes = 0;
    std::string png;
    const double png_ms = median_ms(
        [&] {
            png_bytes = 0;
            for (const render::page& p : model.pages) {
                png.clear();
                ok = render::draw_png(
                         p, sheet, render::default_png_dpi,
                         [&png](std::string_view bytes) {
                             png.append(bytes);
                             return 0;
                         },
                         error) &&
                     ok;
                png_bytes += png.size();
            }
        },
        first);

    if (!ok) {
        std::fprintf(stderr, "render_bench: %s: %s\n", name, error.c_str());
        return false;
    }
    std::printf("%s: %zu bytes in, %zu sheets\n", name, stream.size(), model.pages.size());
    std::printf("  interpret            %8.3f ms CPU\n", interpret_ms);
    std::printf("  PDF (stream to PDF)  %8.3f ms CPU (first run %.3f ms)  %7zu bytes   goal < %.0f ms, < %zu "
                "bytes: %s\n",
                pdf_ms, pdf_first_ms, pdf.size(), pdf_goal_ms, pdf_goal_bytes,
                pdf_ms < pdf_goal_ms && pdf.size() < pdf_goal_bytes ? "met" : "MISSED");
    std::printf("  PNG, %g dpi, all     %8.3f ms CPU                    %7zu bytes\n",
                render::default_png_dpi, png_ms, png_bytes);
    return true;
}

} // namespace

int main()
{
    const render::paper sheet = render::default_paper();
    std::printf("render_bench: paper %s, median of %d runs\n", sheet.name.c_str(), runs);
    bool ok = bench("addition, double width, 9 pages + key", bench_jobs::job_stream(false, true), sheet);
    ok = bench("division, normal width, 9 pages + key", bench_jobs::job_stream(true, false), sheet) && ok;
    return ok ? 0 : 1;
}
