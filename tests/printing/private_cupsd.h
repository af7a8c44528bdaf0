// A CUPS scheduler of the test's own: configuration, spool and logs in a
// temporary directory, listening only on a Unix socket there, with queues
// whose device is a file in that directory. Runs as root (cupsd drops to
// user lp for its filters) and needs no systemd.
#pragma once

#include <string>
#include <vector>

#include <sys/types.h>

namespace printing_test {

struct cups_job_record {
    int id = 0;
    std::string title;
    std::string format;
};

struct cups_queue {
    std::string name;
    bool accepting = true;
    bool is_default = false;
};

class private_cupsd {
public:
    // The scheduler binary, or empty when CUPS is not installed.
    static std::string binary();

    private_cupsd() = default;
    ~private_cupsd();
    private_cupsd(const private_cupsd&) = delete;
    private_cupsd& operator=(const private_cupsd&) = delete;

    // Writes the configuration, starts cupsd and waits until it answers with
    // its queues. On failure answers false with `error` and the log's tail.
    bool start(const std::vector<cups_queue>& queues, std::string& error);

    // Stops cupsd in its tracks (SIGSTOP), or lets it go on: stopped, it
    // takes connections and answers nothing, as a server that hangs.
    void silence(bool silent) const;

    // Stops cupsd by its process id and removes the directory.
    void stop();

    const std::string& socket() const { return socket_; }
    const std::string& directory() const { return directory_; }
    // The file the queue's device writes each job to (replaced by every job).
    std::string output(const std::string& queue) const { return directory_ + "/" + queue + ".out"; }
    std::string log() const;

    // Waits until job `id` has left the queue; answers whether it completed.
    bool wait_for_job(int id, std::string& state) const;

    // The jobs the scheduler has taken, finished or not, oldest first.
    std::vector<cups_job_record> jobs() const;

    // The text of job `id`'s attribute `name` ("sides"), empty when the job
    // has none.
    std::string job_attribute(int id, const char* name) const;

private:
    std::string directory_;
    std::string socket_;
    pid_t pid_ = -1;
};

} // namespace printing_test
