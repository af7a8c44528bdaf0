// A device or FIFO that takes no bytes never blocks the printer: it waits
// through its stall watch, which can give the job up, and goes on where it
// stopped when the device takes bytes again. A CUPS server that does not
// answer is given up the same way.
#include "printing/cups.h"
#include "printing/printer.h"
#include "printing/stall.h"
#include "printing_test_support.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include <cups/cups.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace printing_test;
using namespace std::chrono_literals;

// Gives the job up after `patience` calls, or never (0); counts the calls,
// the stalls the user was told of and the stalls that ended.
class counting_watch final : public printing::stall_watch {
public:
    explicit counting_watch(int patience) : patience_(patience) {}

    bool wait(int, short, std::chrono::milliseconds pause, std::chrono::milliseconds, bool) override
    {
        if (calls++ == 0 || !stalled_) {
            stalled_ = true;
            stall_began_ = std::chrono::steady_clock::now();
        }
        std::this_thread::sleep_for(std::min(pause, 20ms));
        return patience_ == 0 || calls < patience_;
    }
    void printer_stalled() override { ++told; }
    void printer_ready() override
    {
        ++resumed;
        stalled_ = false;
        longest_stall = std::max(longest_stall, std::chrono::duration_cast<std::chrono::milliseconds>(
                                                    std::chrono::steady_clock::now() - stall_began_));
    }

    int calls = 0;
    int told = 0;
    int resumed = 0;
    std::chrono::milliseconds longest_stall{0};

private:
    int patience_;
    bool stalled_ = false;
    std::chrono::steady_clock::time_point stall_began_;
};

class stalled_printer : public ::testing::Test {
protected:
    temp_dir scratch;
    scoped_env cups_server{"CUPS_SERVER", no_cups_server};
    const std::string fifo = scratch / "printer.fifo";
    void SetUp() override { ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno); }
};

TEST_F(stalled_printer, a_fifo_nobody_reads_waits_until_the_watch_gives_up)
{
    const scoped_env printer("TALLORA_PRINTER", fifo);
    printing::printer device;
    counting_watch watch(5);
    device.set_stall_watch(&watch);

    EXPECT_EQ(print_job(device, worksheet_job('+', 1, 'Y', 1)), cancelled(fifo, "not ready"));
    EXPECT_EQ(watch.calls, 5);
    EXPECT_TRUE(device.cancelled());

    // The next job starts afresh: a reader that is there now takes it all.
    const std::string job = worksheet_job('-', 1, 'N', 2);
    std::string received;
    std::thread reader = read_fifo(fifo, job.size(), received);
    counting_watch patient(0);
    device.set_stall_watch(&patient);
    const printing::job_report report = print_job(device, job);
    reader.join();
    EXPECT_EQ(report, delivered(fifo));
    EXPECT_EQ(received, job);
}

// A job given up part way leaves its sheet unfinished in the printer: when
// the device takes bytes again, it gets what ends that sheet (the line,
// double width, the sheet) before the next job, so that job starts on a
// fresh sheet.
TEST_F(stalled_printer, a_job_given_up_part_way_is_followed_by_the_end_of_its_sheet)
{
    const scoped_env printer("TALLORA_PRINTER", fifo);
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0) << std::strerror(errno);
    ASSERT_GT(::fcntl(reader, F_SETPIPE_SZ, 4096), 0) << std::strerror(errno);
    const auto drain = [reader] {
        std::string got;
        char buffer[4096];
        ssize_t n;
        while ((n = ::read(reader, buffer, sizeof buffer)) > 0)
            got.append(buffer, static_cast<std::size_t>(n));
        return got;
    };

    printing::printer device;
    counting_watch impatient(3);
    device.set_stall_watch(&impatient);
    const std::string first = worksheet_job('/', 9, 'Y', 5);
    EXPECT_EQ(print_job(device, first), cancelled(fifo, "not ready"));
    const std::string taken = drain();
    ASSERT_GT(taken.size(), 0u);
    ASSERT_LT(taken.size(), first.size());
    EXPECT_EQ(taken, first.substr(0, taken.size()));

    const std::string second = worksheet_job('+', 1, 'N', 6);
    std::string received;
    std::thread reading([&] {
        while (received.size() < 6 + second.size()) {
            received += drain();
            std::this_thread::sleep_for(5ms);
        }
    });
    counting_watch patient(0);
    device.set_stall_watch(&patient);
    EXPECT_EQ(print_job(device, second), delivered(fifo));
    reading.join();
    ::close(reader);
    EXPECT_EQ(received, std::string("\n\r\x1bW\0\f", 6) + second);
}

// A reader that takes bytes slowly but steadily, through a pipe of one page
// that has room again only once the page is read whole, is never called not
// ready: every byte taken counts.
TEST_F(stalled_printer, a_slow_steady_reader_is_never_called_not_ready)
{
    const scoped_env printer("TALLORA_PRINTER", fifo);
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0) << std::strerror(errno);
    ASSERT_GT(::fcntl(reader, F_SETPIPE_SZ, 4096), 0) << std::strerror(errno);
    // Three pages of normal width, about 6 KB: at 2.5 KB a second the pipe
    // stays full for longer than the printer's patience (short here) at a
    // time, while a piece goes every 50 ms.
    const std::string job = worksheet_job('+', 3, 'N', 8);
    std::string received;
    std::thread reading([&] {
        char buffer[128];
        while (received.size() < job.size()) {
            const ssize_t n = ::read(reader, buffer, sizeof buffer);
            if (n > 0)
                received.append(buffer, static_cast<std::size_t>(n));
            std::this_thread::sleep_for(50ms);
        }
    });
    printing::time_limits limits;
    limits.printer_patience = std::chrono::milliseconds(500);
    printing::printer device(limits);
    counting_watch patient(0);
    device.set_stall_watch(&patient);
    EXPECT_EQ(print_job(device, job), delivered(fifo));
    reading.join();
    ::close(reader);
    EXPECT_EQ(received, job);
    EXPECT_GT(patient.calls, 0) << "the job did wait for room";
    EXPECT_EQ(patient.told, 0) << "but the user was never told the printer was not ready";
}

// A reader that stops part way fills the pipe; the job waits, the watch
// hears of it, and once the reader reads on, every byte arrives in order.
TEST_F(stalled_printer, a_reader_that_pauses_gets_the_whole_job)
{
    const scoped_env printer("TALLORA_PRINTER", fifo);
    std::string job;
    for (unsigned seed = 1; seed <= 12; ++seed)
        job += worksheet_job('*', 9, 'N', seed);
    ASSERT_GT(job.size(), 2u * 65536) << "more than a pipe holds";
    std::string received;
    std::thread reader([&] {
        const int fd = ::open(fifo.c_str(), O_RDONLY);
        char buffer[4096];
        ssize_t got;
        bool paused = false;
        while ((got = ::read(fd, buffer, sizeof buffer)) > 0) {
            received.append(buffer, static_cast<std::size_t>(got));
            if (!paused && received.size() > 4096) {
                paused = true;
                std::this_thread::sleep_for(300ms);
            }
        }
        ::close(fd);
    });
    {
        printing::printer device;
        counting_watch patient(0);
        device.set_stall_watch(&patient);
        EXPECT_EQ(print_job(device, job), delivered(fifo));
        EXPECT_GT(patient.calls, 0);
        EXPECT_GE(patient.resumed, 1);
        EXPECT_GE(patient.longest_stall, 100ms);
    }
    reader.join();
    EXPECT_TRUE(received == job) << received.size() << " of " << job.size() << " bytes";
}

// A CUPS server on a loopback port that accepts connections and then either
// never answers or closes each one at once.
class broken_server {
public:
    explicit broken_server(bool hangs_up) : hangs_up_(hangs_up)
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(fd_, 8) != 0 || ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error(std::string("test server: ") + std::strerror(errno));
        port_ = ntohs(address.sin_port);
        if (hangs_up_)
            thread_ = std::thread([this] {
                int connection;
                while ((connection = ::accept(fd_, nullptr, nullptr)) >= 0)
                    ::close(connection);
            });
    }
    ~broken_server()
    {
        ::shutdown(fd_, SHUT_RDWR);
        if (thread_.joinable())
            thread_.join();
        ::close(fd_);
    }
    broken_server(const broken_server&) = delete;
    broken_server& operator=(const broken_server&) = delete;
    std::string address() const { return "127.0.0.1:" + std::to_string(port_); }

private:
    bool hangs_up_;
    int fd_ = -1;
    int port_ = 0;
    std::thread thread_;
};

// A server that fails is named with its port, whether the user gives up on
// it or it hangs up; it is never taken for one without printers, so even
// the default target makes no PDF in its place.
TEST(broken_cups_server, is_named_and_never_mistaken_for_one_without_printers)
{
    const struct {
        const char* what;
        bool hangs_up;
        const char* target;
        printing::job_report::outcome outcome;
    } cases[] = {
        {"silent, named queue", false, "cups:Office", printing::job_report::outcome::cancelled},
        {"silent, default", false, "", printing::job_report::outcome::cancelled},
        {"hangs up, named queue", true, "cups:Office", printing::job_report::outcome::failed},
        {"hangs up, default", true, "", printing::job_report::outcome::failed},
    };
    for (const auto& c : cases) {
        const temp_dir here;
        const scoped_cwd in(here.path());
        const broken_server server(c.hangs_up);
        const scoped_env cups("CUPS_SERVER", server.address());
        const scoped_env no_default("PRINTER", std::nullopt);
        const scoped_env no_lpdest("LPDEST", std::nullopt);
        const scoped_env home("HOME", here.path());
        cupsSetServer(nullptr);
        const scoped_env printer("TALLORA_PRINTER", c.target);
        printing::printer device;
        counting_watch watch(4);
        device.set_stall_watch(&watch);

        const auto started = std::chrono::steady_clock::now();
        const printing::job_report report = print_job(device, worksheet_job('+', 1, 'Y', 1));
        const auto took = std::chrono::steady_clock::now() - started;

        EXPECT_EQ(report.what, c.outcome) << c.what;
        EXPECT_EQ(report.where, std::string(c.target).empty() ? "cups" : "Office") << c.what;
        EXPECT_EQ(report.reason, "CUPS server " + server.address() + " not responding") << c.what;
        EXPECT_LT(took, printing::time_limits{}.cups_exchange) << c.what;
        EXPECT_TRUE(directory_entries(here.path()).empty()) << c.what;
    }
    cupsSetServer(nullptr);
}

} // namespace

namespace {

// A submission given up and one settled as the user gives it up: whichever
// comes first decides, and the other learns it.
TEST(cups_cancel, whoever_comes_first_decides)
{
    printing::cups_cancel given_up;
    EXPECT_TRUE(given_up.request());
    EXPECT_TRUE(given_up.requested());
    EXPECT_EQ(*given_up.for_connect(), 1) << "connecting gives up too";
    EXPECT_FALSE(given_up.settle()) << "a job the server took now must be cancelled there";

    printing::cups_cancel settled;
    EXPECT_TRUE(settled.settle());
    EXPECT_FALSE(settled.request()) << "the outcome stands";
    EXPECT_FALSE(settled.requested());
    EXPECT_EQ(*settled.for_connect(), 0);
    EXPECT_TRUE(settled.settle());
}

} // namespace
