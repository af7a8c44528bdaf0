// How soon Esc gives a waiting print job up from the form: from the write of
// the Esc to the form back (the wait window gone, the cursor on the first
// field, the message row saying the job was cancelled), for three printers
// that take nothing, at moments early and late in the wait. The real
// program runs in a pseudo-terminal, with its own time limits.
#include "tallora_fixture.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using clock_type = std::chrono::steady_clock;
using namespace std::chrono_literals;
using namespace tallora_e2e;

constexpr double goal_ms = 100;
constexpr int rounds = 3;
const std::chrono::milliseconds moments[] = {100ms, 500ms, 1s, 3s};
constexpr std::string_view wait_text = "Please wait while the problems are printed";

// A CUPS server on a loopback port that takes each connection and never
// says a word.
class silent_server {
public:
    silent_server()
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(fd_, 8) != 0 || ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        where_ = "127.0.0.1:" + std::to_string(ntohs(address.sin_port));
        thread_ = std::thread([this] {
            int connection;
            while ((connection = ::accept(fd_, nullptr, nullptr)) >= 0)
                held_.push_back(connection);
        });
    }
    ~silent_server()
    {
        ::shutdown(fd_, SHUT_RDWR);
        if (thread_.joinable())
            thread_.join();
        for (const int fd : held_)
            ::close(fd);
        ::close(fd_);
    }
    silent_server(const silent_server&) = delete;
    silent_server& operator=(const silent_server&) = delete;
    const std::string& where() const { return where_; }

private:
    int fd_ = -1;
    std::string where_;
    std::vector<int> held_;
    std::thread thread_;
};

struct printer_case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> env;
};

bool form_back_cancelled(const e2e::terminal_session& s)
{
    return s.cursor() == field_cursor(1) && !s.screen_contains(wait_text) &&
           s.row_text(message_row).find("cancelled") != std::string::npos;
}

// Esc at each moment of a wait, `rounds` times; the times in milliseconds,
// or nothing when the program did not do as expected.
bool measure(const printer_case& c, std::vector<std::vector<double>>& times)
{
    start_options options;
    options.env = c.env;
    auto t = start_tallora(options);
    if (!wait_for_form(*t)) {
        std::fprintf(stderr, "%s: the form never appeared\n", c.name);
        return false;
    }
    times.assign(std::size(moments), {});
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t m = 0; m < std::size(moments); ++m) {
            press(*t, k_end);
            press(*t, k_f10);
            if (!t->wait_for_text(12, 18, wait_text)) {
                std::fprintf(stderr, "%s: no wait window\n", c.name);
                return false;
            }
            t->pump_for(moments[m]);
            const auto pressed = clock_type::now();
            press(*t, k_esc);
            if (!t->wait_until(form_back_cancelled, e2e::default_timeout,
                               "the form back, the job cancelled")) {
                std::fprintf(stderr, "%s: the form did not come back cancelled\n", c.name);
                return false;
            }
            times[m].push_back(
                std::chrono::duration<double, std::milli>(clock_type::now() - pressed).count());
            // The Esc grace: keys now would still be the job's.
            t->pump_for(800ms);
            if (t->exited()) {
                std::fprintf(stderr, "%s: the program ended\n", c.name);
                return false;
            }
        }
    }
    return true;
}

} // namespace

int main()
{
    temp_dir dir;
    const std::string fifo = dir / "no-reader";
    const std::string full = dir / "full-pipe";
    if (::mkfifo(fifo.c_str(), 0600) != 0 || ::mkfifo(full.c_str(), 0600) != 0) {
        std::fprintf(stderr, "mkfifo: %s\n", std::strerror(errno));
        return 1;
    }
    // A reader that never reads, and a pipe filled to the brim beforehand.
    const int reader = ::open(full.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    const int filler = ::open(full.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (reader < 0 || filler < 0) {
        std::fprintf(stderr, "%s: %s\n", full.c_str(), std::strerror(errno));
        return 1;
    }
    ::fcntl(filler, F_SETPIPE_SZ, 4096);
    const std::string block(4096, 'x');
    while (::write(filler, block.data(), block.size()) > 0 || errno == EINTR) {}
    const silent_server server;
    if (server.where().empty()) {
        std::fprintf(stderr, "no loopback server: %s\n", std::strerror(errno));
        return 1;
    }

    const printer_case cases[] = {
        {"FIFO, no reader", {{"TALLORA_PRINTER", fifo}}},
        {"full pipe", {{"TALLORA_PRINTER", full}}},
        {"silent CUPS server", {{"TALLORA_PRINTER", "cups:Office"}, {"CUPS_SERVER", server.where()}}},
    };
    std::printf("Esc to the form back, ms (median / worst of %d), goal < %.0f ms\n", rounds, goal_ms);
    std::printf("%-20s", "printer");
    for (const auto moment : moments)
        std::printf("  %12s", (std::to_string(moment.count() / 1000.0).substr(0, 3) + " s in").c_str());
    std::printf("\n");
    bool all_met = true;
    for (const printer_case& c : cases) {
        std::vector<std::vector<double>> times;
        if (!measure(c, times))
            return 1;
        std::printf("%-20s", c.name);
        for (std::vector<double>& cell : times) {
            std::sort(cell.begin(), cell.end());
            std::printf("  %5.0f / %4.0f", cell[cell.size() / 2], cell.back());
            all_met = all_met && cell.back() < goal_ms;
        }
        std::printf("\n");
    }
    std::printf("goal %s\n", all_met ? "met" : "MISSED");
    ::close(filler);
    ::close(reader);
    return 0;
}
