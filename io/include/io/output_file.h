// The file a program was told to write (its -o FILE), treated the way Unix
// tools treat such a name:
// - "-" is standard output;
// - an existing character device, FIFO or socket is opened and written into,
//   never replaced;
// - a symbolic link is followed: what it points to gets the output, and the
//   link stays;
// - a regular file or a new name is written under a hidden temporary name
//   beside it (io::staged_file) and renamed into place only when complete,
//   so nobody finds it half-written; an existing file that the user may not
//   write is refused with the system's reason, as opening it would be.
#pragma once

#include "io/staged_file.h"

#include <string>
#include <string_view>

namespace io {

class output_file {
public:
    output_file() = default;
    output_file(const output_file&) = delete;
    output_file& operator=(const output_file&) = delete;
    ~output_file();

    // Answers 0 or the errno of the failure (EISDIR for a directory).
    int open(const std::string& path);

    // Answers 0, or the errno of the first failure, after which nothing
    // more is written.
    int write(std::string_view bytes);

    // Ends the output: a staged file is published, a device closed. Answers
    // 0 or the errno of the failure; a staged file is then gone.
    int commit();

    // Ends the output without publishing a staged file.
    void discard();

    // Whether the output appears only at commit(); otherwise each write goes
    // straight out.
    bool staged() const { return staged_; }
    bool standard_output() const { return fd_ == standard_output_fd; }

private:
    static constexpr int standard_output_fd = 1;

    staged_file file_;
    bool staged_ = false;
    int fd_ = -1; // the device, FIFO or standard output written into
    int error_ = 0;
};

} // namespace io
