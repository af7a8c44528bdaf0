// `tallora serve` run for real, and a plain socket to talk HTTP to it: the
// malformed, oversized and slow requests that a client library would not
// send are written byte for byte.
#pragma once

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include <sys/types.h>

namespace web_test {

using environment = std::vector<std::pair<std::string, std::string>>;

// The environment that freezes the program's clock at `when` (libfaketime,
// the monotonic clock left running) and sets SOURCE_DATE_EPOCH to the same
// moment, so that two programs date their PDFs alike.
environment frozen_clock();

// The server, listening on a free port of 127.0.0.1.
class served {
public:
    // `args` after "serve --listen 127.0.0.1:0"; `env` beside a small clean
    // environment whose CUPS server is one where nothing listens.
    explicit served(const std::vector<std::string>& args = {}, const environment& env = {});
    ~served();
    served(const served&) = delete;
    served& operator=(const served&) = delete;

    // False when the server did not say where it listens.
    bool started() const { return port_ > 0; }
    int port() const { return port_; }
    // "127.0.0.1:PORT"
    std::string host() const;

    // Sends SIGTERM and waits for the end: the exit status, or 128 + the
    // signal that ended it; -1 when it did not end in time.
    int stop(std::chrono::seconds limit = std::chrono::seconds(60));
    // Sends `signal` and returns at once.
    void signal(int signal) const;
    // Waits for the end after signals sent: as stop() answers.
    int wait(std::chrono::seconds limit = std::chrono::seconds(60));

    // What it printed on standard output, and on standard error so far.
    const std::string& out() const { return out_; }
    std::string log() const;
    // The log once it holds `text`, or as it is after a minute.
    std::string wait_for_log(const std::string& text) const;

private:
    void start(std::vector<std::string> argv, const environment& env);

    pid_t pid_ = -1;
    int port_ = 0;
    std::string out_;
    std::string log_path_;
    std::string directory_;
};

struct http_reply {
    int status = 0; // 0 when no status line came
    std::string head;
    std::string body;
    bool complete = false; // the whole body, as Content-Length says
    bool closed = false;   // the server closed the connection

    // The value of a header of the reply (any case), or empty.
    std::string header(const std::string& name) const;
};

// A connected socket to 127.0.0.1:port, from the address `from` (of the
// loopback network) when it is given, or -1.
int connect_to(int port, const char* from = nullptr);

// Sends `request` whole on a connection of its own and reads the reply.
http_reply exchange(int port, const std::string& request,
                    std::chrono::seconds limit = std::chrono::seconds(60));

// Reads one reply from a connected socket.
http_reply read_reply(int fd, std::chrono::seconds limit = std::chrono::seconds(60));

// "GET target HTTP/1.1" with Host and Connection: close, and `headers`
// (whole lines without the line end).
std::string get_request(const std::string& target, const std::string& host,
                        const std::vector<std::string>& headers = {});

// Sends everything; false when the connection broke.
bool send_all(int fd, const std::string& bytes);

} // namespace web_test
