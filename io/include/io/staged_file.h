// A file written under a hidden temporary name in the directory where it is
// to appear, and given its real name only once it is complete and on the
// disk, so that nobody ever finds a partial file under that name. The
// temporary file is removed if it is never published.
#pragma once

#include <string>
#include <string_view>

#include <sys/types.h>

namespace io {

struct staged_entry;

class staged_file {
public:
    staged_file() = default;
    staged_file(const staged_file&) = delete;
    staged_file& operator=(const staged_file&) = delete;
    staged_file(staged_file&& other) noexcept;
    staged_file& operator=(staged_file&&) = delete;
    ~staged_file();

    // Creates the temporary file beside `target`: ".NAME-PID-N.EXT.tmp" for
    // "NAME.EXT", with the permissions any new file gets from the umask.
    // Answers 0 or the errno of the failure.
    int open(const std::string& target);

    // Appends to the file. Answers 0, or the errno of the first failure,
    // after which nothing more is written.
    int write(std::string_view bytes);

    // Gives the file the permission bits and, where the system allows, the
    // owner and group of the file it is to replace, rather than what the
    // umask gives a new file.
    void take_owner_and_mode(uid_t owner, gid_t group, mode_t mode);

    // Makes the content durable and closes the file, which keeps its
    // temporary name; publishing later only renames it, so that many files
    // can wait for their names without holding a descriptor each. Answers 0
    // or the errno of the first failure of a write, fsync or close.
    int finish_writing();

    // Makes the content durable and renames the file to the target of
    // open(), replacing a file of that name. Answers 0 or the errno of the
    // failure; the temporary file is gone either way.
    int publish();

    // The same under `path`, which must lie in the same directory, but never
    // over an existing file: answers EEXIST when the name is taken, and the
    // file stays staged for another name.
    int publish_new(const std::string& path);

    // Closes and removes the temporary file, if any.
    void discard();

    const std::string& target() const { return target_; }

private:
    int claim_by_link(const std::string& path);
    int claim_by_placeholder(const std::string& path);

    void forget_temporary();

    std::string target_;
    std::string temporary_;
    staged_entry* entry_ = nullptr; // where an interrupt finds the temporary file
    std::string buffer_;
    int fd_ = -1;
    int error_ = 0;
    bool written_out_ = false;
    bool links_work_ = true;
};

// Removes every staged file of the process that was never published, as an
// interrupted program must: nothing hidden stays behind. Safe to call from a
// signal handler. Staged files are made and published on the main thread;
// threads of the program keep SIGINT, SIGTERM and SIGHUP blocked.
void remove_staged_files() noexcept;

// For a program with no terminal of its own to put back: SIGINT, SIGTERM
// and SIGHUP remove the staged files, say so on standard error ("PROGRAM:
// interrupted; unfinished output removed"), and end the program as the
// signal would have. A signal that was ignored when the program started
// stays ignored.
void remove_staged_files_on_signals(const char* program);

} // namespace io
