/*
 * Runs the real server as a child process, learns its port from the first line it prints, and
 * talks to it over plain sockets that send bytes as given and take one HTTP reply apart. The
 * constructor hands over to start(), which forks, execs and waits for that line; without it port_
 * stays 0. The calls that signal or wait go by pid_, which returns to -1 once the child is reaped,
 * so that later ones leave other processes alone. Standard error goes to a file in a temporary
 * directory, read afresh by log() and removed by the destructor after the child has ended.
 */
#include "served.h"

#include "test_support/files.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace web_test {
namespace {

using clock_type = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr const char* no_cups_server = "/nonexistent/tallora-test/cups.sock";

// 2026-01-01 00:00:00 UTC
constexpr const char* frozen_moment = "2026-01-01 00:00:00";
// The same moment as frozen_moment, in seconds since 1970: change both together. They agree
// because start() sets TZ to UTC, while libfaketime reads its text as local time.
constexpr const char* frozen_epoch = "1767225600";

// ASCII letters only, whatever the locale. The length stays the same, so an offset found in the
// result fits the original text, as http_reply::header() needs.
std::string lower(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// A file that cannot be opened reads as empty, so a log asked for before the child has made it is
// simply empty so far.
std::string read_file(const std::string& path)
{
    std::string text;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return text;
    char buffer[65536];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);
    return text;
}

} // namespace

environment frozen_clock()
{
    // Options already set are kept and added to, since in start() this entry replaces the
    // inherited one: "a=1" becomes "a=1:verify_asan_link_order=0:detect_leaks=0".
    std::string asan = std::getenv("ASAN_OPTIONS") != nullptr ? std::getenv("ASAN_OPTIONS") : "";
    // The preloaded clock comes before the sanitizer's runtime, and its
    // stopped clock upsets the leak checker's waits.
    asan += std::string(asan.empty() ? "" : ":") + "verify_asan_link_order=0:detect_leaks=0";
    return {{"FONTCONFIG_FILE", test_support::fontconfig_for_a_stopped_clock()},
            {"LD_PRELOAD", FAKETIME_LIBRARY},
            {"FAKETIME", frozen_moment},
            {"DONT_FAKE_MONOTONIC", "1"},
            {"FAKETIME_DONT_FAKE_MONOTONIC", "1"},
            {"ASAN_OPTIONS", asan},
            {"SOURCE_DATE_EPOCH", frozen_epoch}};
}

served::served(const std::vector<std::string>& args, const environment& env)
{
    // Port 0 lets the kernel choose a free one, so that servers run side by side do not collide.
    std::vector<std::string> argv = {TALLORA_BINARY, "serve", "--listen", "127.0.0.1:0"};
    argv.insert(argv.end(), args.begin(), args.end());
    start(std::move(argv), env);
}

// An early return leaves pid_ at -1 and port_ at 0: started() is false and the destructor has no
// process to stop.
void served::start(std::vector<std::string> argv, const environment& env)
{
    char pattern[] = "/tmp/tallora-serve-XXXXXX";
    if (::mkdtemp(pattern) == nullptr)
        return;
    directory_ = pattern;
    log_path_ = directory_ + "/stderr";
    int out[2];
    // Both ends close at exec; the copy that dup2 puts on standard output does not carry the flag
    // and stays open in the server.
    if (::pipe2(out, O_CLOEXEC) != 0)
        return;
    environment full = {{"PATH", "/usr/bin:/bin"},
                        {"HOME", directory_},
                        {"LANG", "C.UTF-8"},
                        {"TZ", "UTC"},
                        {"CUPS_SERVER", no_cups_server}};
    // The environment is built anew, not inherited, but a sanitized build still needs the options
    // it was run with.
    for (const char* keep : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
        if (const char* value = std::getenv(keep))
            full.emplace_back(keep, value);
    // A caller's value replaces a default of the same name, so that the name is not passed twice.
    for (const auto& [name, value] : env) {
        bool replaced = false;
        for (auto& entry : full)
            if (entry.first == name) {
                entry.second = value;
                replaced = true;
            }
        if (!replaced)
            full.emplace_back(name, value);
    }
    std::vector<std::string> env_strings;
    for (const auto& [name, value] : full)
        env_strings.push_back(name + "=" + value);
    // If fork fails, no writer is left once the parent closes its end: the read below meets the
    // end at once and port_ stays 0.
    pid_ = ::fork();
    if (pid_ == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        const int err = ::open(log_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(err, STDERR_FILENO);
        // The child leaves by _exit alone, so that the test's own cleanup and buffered output do
        // not run a second time. 126 means no directory, 127 a failed exec, as in a shell.
        if (::chdir(directory_.c_str()) != 0)
            _exit(126);
        std::vector<char*> c_argv;
        for (std::string& a : argv)
            c_argv.push_back(a.data());
        c_argv.push_back(nullptr);
        std::vector<char*> c_env;
        for (std::string& e : env_strings)
            c_env.push_back(e.data());
        c_env.push_back(nullptr);
        ::execve(c_argv[0], c_argv.data(), c_env.data());
        _exit(127);
    }
    ::close(out[1]);
    // "Tallora serves worksheets at http://127.0.0.1:PORT/ ..."
    const auto deadline = clock_type::now() + 60s;
    // Ends at the first newline, at the end of the output or after a minute. The parent has closed
    // its write end, without which a server that died early would not show as an end.
    while (clock_type::now() < deadline && out_.find('\n') == std::string::npos) {
        pollfd p{out[0], POLLIN, 0};
        // Short waits, so that the deadline is looked at even when nothing arrives.
        if (::poll(&p, 1, 100) <= 0)
            continue;
        char buffer[512];
        const ssize_t n = ::read(out[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        out_.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(out[0]);
    const std::string marker = "http://127.0.0.1:";
    const std::size_t at = out_.find(marker);
    if (at != std::string::npos)
        port_ = std::atoi(out_.c_str() + at + marker.size());
}

served::~served()
{
    if (pid_ > 0)
        stop();
    // The log goes first, as rmdir removes only an empty directory.
    if (!directory_.empty()) {
        ::unlink(log_path_.c_str());
        ::rmdir(directory_.c_str());
    }
}

std::string served::host() const { return "127.0.0.1:" + std::to_string(port_); }

int served::stop(std::chrono::seconds limit)
{
    if (pid_ <= 0)
        return -1;
    ::kill(pid_, SIGTERM);
    return wait(limit);
}

void served::signal(int signal) const
{
    // The guard matters: kill() with -1 would signal every process this user may signal.
    if (pid_ > 0)
        ::kill(pid_, signal);
}

int served::wait(std::chrono::seconds limit)
{
    if (pid_ <= 0)
        return -1;
    const auto deadline = clock_type::now() + limit;
    int status = 0;
    // waitpid gives 0 while the child still runs. Past the limit the child is killed and reaped
    // all the same, so that no zombie is left.
    while (::waitpid(pid_, &status, WNOHANG) == 0) {
        if (clock_type::now() > deadline) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
            pid_ = -1;
            return -1;
        }
        std::this_thread::sleep_for(20ms);
    }
    // A reaped number may be given to another process, so it is forgotten here.
    pid_ = -1;
    // An exit with 2 gives 2; an end by SIGKILL, signal 9, gives 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string served::log() const { return read_file(log_path_); }

// The text is returned whether or not it was found: the caller has to look for it.
std::string served::wait_for_log(const std::string& text) const
{
    const auto deadline = clock_type::now() + 60s;
    std::string now = log();
    while (now.find(text) == std::string::npos && clock_type::now() < deadline) {
        std::this_thread::sleep_for(10ms);
        now = log();
    }
    return now;
}

std::string http_reply::header(const std::string& name) const
{
    // The line end before the name keeps "Length" from matching inside "Content-Length".
    const std::string wanted = "\r\n" + lower(name) + ":";
    const std::string lowered = lower(head);
    const std::size_t at = lowered.find(wanted);
    if (at == std::string::npos)
        return {};
    std::size_t start = at + wanted.size();
    while (start < head.size() && head[start] == ' ')
        ++start;
    // The last header has no line end after it in `head`; the count is then huge and substr takes
    // the rest.
    return head.substr(start, head.find("\r\n", start) - start);
}

int connect_to(int port, const char* from)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Binding to another loopback address, with the port left at 0 for the kernel to choose, makes
    // one test look like several clients.
    if (fd >= 0 && from != nullptr) {
        sockaddr_in source{};
        source.sin_family = AF_INET;
        ::inet_pton(AF_INET, from, &source.sin_addr);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&source), sizeof source) != 0) {
            ::close(fd);
            return -1;
        }
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    return fd;
}

bool send_all(int fd, const std::string& bytes)
{
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL turns a closed connection into an error, where SIGPIPE would end the test
        // program.
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

http_reply read_reply(int fd, std::chrono::seconds limit)
{
    http_reply reply;
    std::string data;
    const auto deadline = clock_type::now() + limit;
    std::size_t header_end = std::string::npos;
    std::size_t length = std::string::npos;
    while (clock_type::now() < deadline) {
        // The 4 is the blank line's "\r\n\r\n": a head of 100 bytes and a length of 20 are whole
        // at 124.
        if (header_end != std::string::npos && length != std::string::npos &&
            data.size() >= header_end + 4 + length)
            break;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0)
            continue;
        char buffer[65536];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR)
            continue;
        // An error such as a reset counts as closed too.
        if (n <= 0) {
            reply.closed = true;
            break;
        }
        data.append(buffer, static_cast<std::size_t>(n));
        // The whole text is searched each time, as the blank line may be split between two reads.
        // Without Content-Length the body is taken to be empty.
        if (header_end == std::string::npos && (header_end = data.find("\r\n\r\n")) != std::string::npos) {
            reply.head = data.substr(0, header_end);
            const std::string value = reply.header("Content-Length");
            length = value.empty() ? 0 : std::strtoull(value.c_str(), nullptr, 10);
        }
    }
    // The code stands at offset 9, after "HTTP/1.1 ", and more than 12 bytes means its three
    // digits are in. A head cut short still gives its status.
    if (data.rfind("HTTP/1.", 0) == 0 && data.size() > 12)
        reply.status = std::atoi(data.c_str() + 9);
    if (header_end != std::string::npos) {
        reply.body = data.substr(header_end + 4);
        // Compared before the cut below, so that bytes beyond the promised length make the reply
        // incomplete as well.
        reply.complete = reply.body.size() == length;
        reply.body.resize(std::min(reply.body.size(), length));
    }
    return reply;
}

http_reply exchange(int port, const std::string& request, std::chrono::seconds limit)
{
    const int fd = connect_to(port);
    if (fd < 0)
        return {};
    http_reply reply;
    // A server may answer and close before it has taken the whole request, so a reply is looked
    // for after a failed send too, with a shorter wait.
    if (send_all(fd, request))
        reply = read_reply(fd, limit);
    else
        reply = read_reply(fd, std::chrono::seconds(5));
    ::close(fd);
    return reply;
}

std::string get_request(const std::string& target, const std::string& host,
                        const std::vector<std::string>& headers)
{
    // The host goes in as it stands, so that a test can send a malformed one.
    std::string request = "GET " + target + " HTTP/1.1\r\nHost: " + host + "\r\nConnection: close\r\n";
    for (const std::string& line : headers)
        request += line + "\r\n";
    return request + "\r\n";
}

} // namespace web_test
