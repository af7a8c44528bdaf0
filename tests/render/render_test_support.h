// A scratch directory for tests that write files, a shell runner, and the
// files the tests of tallora-pdf read.
#pragma once

#include "test_support/command.h"
#include "test_support/files.h"

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

// The tallora-pdf under test.
inline const std::string tallora_pdf = TALLORA_PDF;

// The faces of DejaVu Sans Mono, which the Debian package fonts-dejavu-core
// installs.
inline const std::string dejavu_path = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
inline const std::string dejavu_bold_path = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf";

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
    return test_support::command_output(command, &status);
}

// Runs a shell command with standard output to a pipe, as the user `uid`
// when the tests run as root (with that user's group and no others), as
// the tests' own user otherwise; answers its standard output and sets
// `status` to its exit status.
inline std::string run_as(uid_t uid, const std::string& command, int& status)
{
    int out[2];
    status = -1;
    if (pipe(out) != 0)
        return {};
    const pid_t child = fork();
    if (child == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(uid) != 0 || setuid(uid) != 0))
            _exit(126);
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    std::string output;
    char buffer[4096];
    ssize_t n;
    while ((n = read(out[0], buffer, sizeof buffer)) > 0)
        output.append(buffer, static_cast<std::size_t>(n));
    close(out[0]);
    int raw = 0;
    if (child > 0 && waitpid(child, &raw, 0) == child)
        status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return output;
}

// The user nobody, whom root becomes where a test needs to be refused.
inline constexpr uid_t nobody = 65534;

inline bool have_command(const std::string& name)
{
    return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}
