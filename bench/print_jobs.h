// The printer stream of a nine-page print job and its answer key, with
// four-digit numbers, as the benchmarks feed it to the renderer: the column
// layout (addition, double width) or the division layout (normal width).
#pragma once

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace bench_jobs {

[[gnu::format(printf, 2, 3)]] inline void put(std::string& out, const char* format, ...)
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
// rows with footers and form feeds, then the answer key; ten sheets.
inline std::string job_stream(bool division, bool wide, unsigned seed = 2024)
{
    std::mt19937 rng(seed);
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

} // namespace bench_jobs
