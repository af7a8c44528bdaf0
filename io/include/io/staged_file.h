// A file written where nobody can find it until it is complete and on the
// disk, in the directory where it is to appear, and only then given its real
// name. Where the file system allows, it has no name at all while it is
// written (O_TMPFILE), so that however the program ends nothing is left;
// elsewhere it has a hidden temporary name, removed if it is never
// published.
#pragma once

#include <cstddef>
#include <span>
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

    // Creates the file beside `target`, with the permissions any new file
    // gets from the umask: without a name, or where the file system cannot
    // do that (or /proc is not there to give it a name later) as
    // ".NAME-PID-N.EXT.tmp" for "NAME.EXT". Answers 0 or the errno of the
    // failure.
    int open(const std::string& target);

    // The same in the directory open as `directory` (a descriptor, which is
    // duplicated), where `target` names the file: for a caller that has
    // checked what that directory holds.
    int open_in(int directory, const std::string& target);

    // Appends to the file. Answers 0, or the errno of the first failure,
    // after which nothing more is written.
    int write(std::string_view bytes);

    // Gives the file the permission bits and, where the system allows, the
    // owner and group of the file it is to replace, rather than what the
    // umask gives a new file.
    void take_owner_and_mode(uid_t owner, gid_t group, mode_t mode);

    // Makes the content durable and closes the file under a hidden
    // temporary name (given now if it had none); publishing later only
    // renames it, so that many files can wait for their names without
    // holding a descriptor each. Answers 0 or the errno of the first failure
    // of a write, fsync, link or close.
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
    friend int publish_together(std::span<staged_file* const> files, std::size_t& failed);

    // Publishes as publish() does, but so that it can be undone: until
    // keep_published() or undo_published(), a file it replaced is kept under
    // a hidden name, and a signal that ends the program puts it back (or
    // removes the file published, if it replaced none). Answers 0 or the
    // errno; on a failure nothing has changed under the target's name.
    int publish_undoably();
    void keep_published();
    void undo_published();

    int create();
    int write_out();
    int link_anonymous(const std::string& name);
    int name_hidden();
    int claim_by_link(const std::string& name);
    int claim_by_placeholder(const std::string& name);

    void forget_temporary();

    std::string target_;
    std::string name_;              // the target's name in its directory
    std::string temporary_;         // the hidden name, empty while it has none
    std::string backup_;            // published undoably: the file it replaced, hidden
    int directory_ = -1;            // where the target and the temporary file are
    staged_entry* entry_ = nullptr; // where an interrupt finds the file
    std::string buffer_;
    int fd_ = -1;
    bool anonymous_ = false; // fd_ is a file with no name yet
    int error_ = 0;
    bool synced_ = false;      // the bytes so far are on the disk
    bool written_out_ = false; // and the file closed under its hidden name
    bool published_ = false;   // by publish_undoably(), not yet kept
    bool links_work_ = true;
};

// Publishes every file or none: all are written out first, then renamed
// one after another; when one fails, or a signal ends the program before
// the last, those renamed are undone, the files they replaced put back
// whole. Answers 0, or the errno of the failure with `failed` the index of
// the file that failed; every file is discarded either way.
int publish_together(std::span<staged_file* const> files, std::size_t& failed);

// Removes every staged file of the process that was never published, and
// undoes publications not yet kept, as an interrupted program must: nothing
// hidden stays behind. Safe to call from a signal handler. Staged files are
// made and published on the main thread; threads of the program keep the
// signals that end it blocked.
void remove_staged_files() noexcept;

// For a program with no terminal of its own to put back: every signal whose
// default action ends the program (SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE,
// SIGUSR1, the faults, ...) removes the staged files, says so on standard
// error ("PROGRAM: interrupted; unfinished output removed") when there were
// any, and ends the program as the signal would have. A signal that was
// ignored when the program started stays ignored. A write past the file
// size limit (ulimit -f) fails with EFBIG rather than ending the program by
// SIGXFSZ.
void remove_staged_files_on_signals(const char* program);

} // namespace io
