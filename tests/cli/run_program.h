// Running the real program without a terminal, the way a script or a cron
// job does, and reading back what it wrote and how it ended.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace cli_test {

struct run_request {
    run_request(std::vector<std::string> arguments, std::string directory)
        : args(std::move(arguments)), cwd(std::move(directory))
    {
    }

    std::vector<std::string> args; // after the program's name
    std::string cwd;               // where the program runs
    // Added to a small clean environment (PATH, HOME, LANG, TZ, and a CUPS
    // server address where nothing listens, so no test reaches a real
    // printer).
    std::vector<std::pair<std::string, std::string>> env;
    // Standard output: captured when -1; otherwise this descriptor (a pty,
    // /dev/full, ...), or closed when `close_stdout`.
    int stdout_fd = -1;
    bool close_stdout = false;
    // RLIMIT_FSIZE in bytes, -1 for none; a write past it fails with EFBIG.
    long file_size_limit = -1;
    // Drop root's privileges to nobody's, so that permissions count.
    bool as_nobody = false;
};

struct run_result {
    int status = -1; // the exit status, or 128 + the signal that ended it
    std::string out;
    std::string err;
};

run_result run_tallora(const run_request& request);

// The words of a command line written with single blanks.
std::vector<std::string> words(const std::string& line);

// The user and group that `as_nobody` runs as.
inline constexpr unsigned nobody_id = 65534;

// Names a parameterised test after its case's `name`.
template <class Case>
std::string case_name(const ::testing::TestParamInfo<Case>& info)
{
    return info.param.name;
}

} // namespace cli_test
