// The processor time another process has used, read from /proc.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

#include <sys/types.h>
#include <unistd.h>

namespace bench {

// utime + stime, in clock ticks; -1 when the process is gone.
inline long cpu_ticks(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(in, line);
    const auto close_paren = line.rfind(')');
    if (close_paren == std::string::npos)
        return -1;
    std::istringstream fields(line.substr(close_paren + 2));
    std::string skip;
    // Fields 3 to 13 (state to cmajflt), then utime and stime.
    for (int i = 3; i <= 13; ++i)
        fields >> skip;
    long utime = 0;
    long stime = 0;
    fields >> utime >> stime;
    return utime + stime;
}

// Time on a CPU in nanoseconds, finer than the clock ticks of utime and
// stime; -1 when the kernel keeps no scheduler statistics.
inline long long cpu_nanoseconds(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/schedstat");
    long long ns = -1;
    in >> ns;
    return in ? ns : -1;
}

// Seconds on a CPU, as finely as the kernel tells.
inline double cpu_seconds(pid_t pid)
{
    const long long ns = cpu_nanoseconds(pid);
    if (ns >= 0)
        return static_cast<double>(ns) / 1e9;
    return static_cast<double>(cpu_ticks(pid)) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

} // namespace bench
