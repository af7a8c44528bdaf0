// A scratch directory for tests that write files, and a shell runner.
#pragma once

#include "test_support/files.h"

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

class scratch_directory : public testing::Test {
protected:
    std::string path(const std::string& name) const { return dir_ / name; }

    void write(const std::string& name, const std::string& bytes) const
    {
        test_support::write_file(path(name), bytes);
    }

    std::string read(const std::string& name) const { return test_support::read_file(path(name)); }

    // The names in the directory, hidden ones included.
    std::set<std::string> names() const
    {
        const std::vector<std::string> entries = test_support::directory_entries(dir_.path());
        return {entries.begin(), entries.end()};
    }

    test_support::temp_dir dir_;
};

// Runs a shell command; answers its standard output and sets `status` to
// its exit status.
inline std::string run(const std::string& command, int& status)
{
    std::string output;
    std::FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        status = -1;
        return output;
    }
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, n);
    const int raw = pclose(pipe);
    status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return output;
}

inline bool have_command(const std::string& name)
{
    return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}
