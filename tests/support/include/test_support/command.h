// Running a shell command from a test and reading what it printed.
#pragma once

#include <string>

namespace test_support {

// The standard output of `command`, run by /bin/sh. `status`, when given,
// receives its exit status (-1 when it could not run or a signal ended it).
std::string command_output(const std::string& command, int* status = nullptr);

} // namespace test_support
