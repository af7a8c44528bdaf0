// The file a program is told to write (its -o), taken as Unix tools take
// it:
// - "-" is standard output;
// - an existing device, FIFO or socket is opened and written into as it is;
// - a symbolic link is followed by the kernel, so that its protection of
//   shared folders applies, and what it leads to gets the output (a link to
//   nowhere gets a new file where it points); a link that the kernel's rule
//   forbids to follow is refused (EACCES) even where the system does not
//   enforce it (see check_links_in_shared_folders);
// - a directory is refused (EISDIR), and so is a regular file the user may
//   not write, with the reason the system gives when it is opened for
//   writing (EACCES, EROFS, ...);
// - a regular file or a new name is written to a staged_file in its
//   directory and renamed into place once it is complete and on the disk. A
//   file replaced this way keeps its permission bits and, where the system
//   allows, its owner and group.
//
// What a device, FIFO or standard output was given stays given, even when
// the output fails later; a file in place is replaced only by a whole one.
#pragma once

#include "io/staged_file.h"

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace io {

class output_file {
public:
    enum class kind { standard_output, stream, file };

    output_file() = default;
    output_file(const output_file&) = delete;
    output_file& operator=(const output_file&) = delete;
    output_file(output_file&& other) noexcept;
    output_file& operator=(output_file&&) = delete;
    ~output_file();

    // Answers 0 or the errno that stops writing to `path`.
    int open(const std::string& path);

    // Appends. Answers 0, or the errno of the first failure, after which
    // nothing more is written.
    int write(std::string_view bytes);

    // Hands everything over and closes the descriptor: a file is on the disk
    // under its temporary name, a device or FIFO has got every byte.
    // Standard output is flushed but stays open. Answers 0 or the errno of
    // the first failure.
    int finish_writing();

    // Finishes writing and gives a file its name. Answers 0 or the errno.
    int commit();

    // Gives up: a file not yet committed is removed, a descriptor closed.
    void discard();

    kind what() const { return kind_; }

    // The path that gets the output after symbolic links are followed, or
    // "-" for standard output.
    const std::string& destination() const { return destination_; }

private:
    friend int commit_together(std::span<output_file> files, std::size_t& failed);

    int flush();

    kind kind_ = kind::file;
    std::string destination_;
    staged_file staged_;
    int fd_ = -1; // a device, FIFO or standard output
    std::string buffer_;
    int error_ = 0;
    bool finished_ = false;
    bool committed_ = false;
};

// Commits every file or none (what a device, FIFO or standard output was
// given stays given): when one fails, or a signal ends the program before
// the last is named, the files named are undone and those they replaced put
// back whole. Answers 0, or the errno of the failure with `failed` the index
// of the output that failed.
int commit_together(std::span<output_file> files, std::size_t& failed);

// The path that `path` leads to through symbolic links in its last
// component, which need not exist; relative links are taken from the
// directory of the link. Answers 0 or the errno (ELOOP after 40 links).
int follow_links(const std::string& path, std::string& target);

// Whether this process may follow the symbolic links at the end of `path`
// by the rule with which the kernel protects shared folders
// (fs.protected_symlinks): a link in a world-writable sticky directory, such
// as /tmp, is followed only by its owner, or when the directory's owner owns
// it too; otherwise another user could point it at a file of ours. Answers
// 0, EACCES for a link refused, or ELOOP.
int check_links_in_shared_folders(const std::string& path);

} // namespace io
