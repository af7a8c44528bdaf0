/*
 * Runs a shell command through popen, gathers its standard output until the pipe ends, and only
 * then takes the exit status from pclose.
 */
#include "test_support/command.h"

#include <cstdio>

#include <sys/wait.h>

namespace test_support {

std::string command_output(const std::string& command, int* status)
{
    std::string output;
    // Set first, so that the early return below leaves it at -1 too.
    if (status != nullptr)
        *status = -1;
    std::FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return output;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, n);
    const int raw = pclose(pipe);
    if (status != nullptr && raw != -1 && WIFEXITED(raw))
        *status = WEXITSTATUS(raw);
    return output;
}

} // namespace test_support
