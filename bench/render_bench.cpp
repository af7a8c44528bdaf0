// CPU time and size of rendering a nine-page print job and its answer key:
// the printer stream to the page model, to a PDF and to PNG pages, each to
// memory. Jobs in the column layout (addition, double width) and the
// division layout (normal width), with four-digit numbers.
#include "render/draw.h"
#include "render/page_model.h"
#include "render/paper.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int runs = 20;
constexpr double pdf_goal_ms = 30;
constexpr std::size_t pdf_goal_bytes = 100 * 1024;

[[gnu::format(printf, 2, 3)]] void put(std::string& out, const char* format, ...)
{
    char buffer[256];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (n > 0)
        out.append(buffer, static_cast<std::size_t>(std::min<int>(n, sizeof buffer - 1)));
}

// The bytes a nine-page job sends to the printer: worksheet pages of five
// rows with footers and form feeds, then the answer key.
std::string job_stream(bool division, bool wide)
{
    std::mt19937 rng(2024);
    std::uniform_int_distribution<int> top_digits(1001, 9999);
    std::vector<int> top(180), bottom(180);
    for (int i = 0; i < 180; ++i) {
        top[i] = top_digits(rng);
        bottom[i] = std::uniform_int_distribution<int>(2, top[i])(rng);
    }
    const int per_row = division ? 3 : 4;
    std::string s;
    if (wide)
        s += "\x1bW\x01";
    int k = 0;
    for (int page = 1; page <= 9; ++page) {
        if (page > 1)
            s += '\f';
        for (int row = 0, n = 1; row < 5; ++row, n += per_row, k += per_row) {
            const int* t = &top[k];
            const int* b = &bottom[k];
            if (division) {
                put(s, "\r%5d)%26d)%26d)", n, n + 1, n + 2);
                put(s, "\n\r%11s______%21s______%21s______", " ", " ", " ");
                put(s, "\n\r%10d|%-9d%17d|%-9d%17d|%-4d", b[2], t[2], b[1], t[1], b[0], t[0]);
                put(s, "\r      ____%23s____%23s____", " ", " ");
            } else {
                put(s, "\r%2d)       %2d)       %2d)       %2d)", n, n + 1, n + 2, n + 3);
                put(s, "\n\r%8d%10d%10d%10d", t[3], t[2], t[1], t[0]);
                put(s, "\n\r  %c%5d    %c%5d    %c%5d    %c%5d", '+', b[3], '+', b[2], '+', b[1], '+', b[0]);
                s += "\r  ______    ______    ______    ______";
            }
            s += "\n\n\n\n\n\n\n\n\n\n";
        }
        put(s, "\r%sPage %d", wide ? "                  " : "                                    ", page);
    }
    s += '\f';
    if (wide)
        s += std::string("\x1bW", 2) + '\0';
    s += "                              *** Answers ***";
    k = 0;
    for (int page = 1; page <= 9; ++page) {
        for (int row = 0, n = 1; row < 5; ++row, n += per_row, k += per_row) {
            const int* t = &top[k];
            const int* b = &bottom[k];
            if (division) {
                put(s, "\n\rPg %1d:%3d)", page, n);
                for (int i = 2; i >= 0; --i) {
                    const float q = static_cast<float>(t[i]) / static_cast<float>(b[i]);
                    if (i < 2)
                        put(s, "%2d)", n + 2 - i);
                    put(s, " %7.2f/%4d R %-6d", static_cast<double>(q), static_cast<int>(q), t[i] % b[i]);
                }
            } else {
                put(s, "\n\rPg %1d:%3d) %8d%9d) %8d%9d) %8d%9d) %8d", page, n, t[3] + b[3], n + 1,
                    t[2] + b[2], n + 2, t[1] + b[1], n + 3, t[0] + b[0]);
            }
        }
        s += '\n';
    }
    s += '\f';
    return s;
}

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
            if (!render::render_pdf(render::interpret(stream), sheet, pdf, error))
                ok = false;
        },
        first);
    const double pdf_first_ms = first;

    std::size_t png_bytes = 0;
    std::string png;
    const double png_ms = median_ms(
        [&] {
            png_bytes = 0;
            for (std::size_t i = 0; i < model.pages.size(); ++i) {
                if (!render::render_png(model, i, sheet, render::default_png_dpi, png, error))
                    ok = false;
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
    bool ok = bench("addition, double width, 9 pages + key", job_stream(false, true), sheet);
    ok = bench("division, normal width, 9 pages + key", job_stream(true, false), sheet) && ok;
    return ok ? 0 : 1;
}
