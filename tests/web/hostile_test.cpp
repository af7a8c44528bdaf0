// `tallora serve` against what a server meets in the open: a CUPS server
// that takes connections and never answers, one client address holding
// more connections than the server takes, a stop under hundreds of
// clients, and settings that name the wrong kind of file.
#include "private_cupsd.h"
#include "served.h"
#include "test_support/files.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <future>
#include <thread>

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace web_test;
using namespace std::chrono_literals;
using printing_test::private_cupsd;

// Short enough that no test waits long on one.
const environment::value_type short_limits{"TALLORA_TIME_LIMITS",
                                           "queues_every=100ms,queues=300ms,cups=1500ms,print_grace=300ms"};

// The query carries the sheet's settings and the body the queue. The request names the server
// itself as its origin and sends the page's token along, as the server's own page would.
// Content-Length is taken from the body, so the body can change without breaking the request.
std::string print_request(const served& server, const std::string& token, const std::string& query)
{
    const std::string body = "queue=tallora";
    return "POST /print?" + query + " HTTP/1.1\r\nHost: " + server.host() +
           "\r\nConnection: close\r\nOrigin: http://" + server.host() +
           "\r\nSec-Fetch-Site: same-origin\r\nX-Tallora-Token: " + token +
           "\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
}

// Reads the token out of the page as a browser would: the 64 characters after the marker. Without
// the marker the result is empty.
std::string token_of(const served& server)
{
    const std::string page = exchange(server.port(), get_request("/", server.host())).body;
    const std::string marker = "name=\"tallora-print-token\" content=\"";
    const std::size_t at = page.find(marker);
    return at == std::string::npos ? "" : page.substr(at + marker.size(), 64);
}

// Gives each test a cupsd with the one queue "tallora". A test starts its server against this
// socket, lets it learn the queue while CUPS still answers, and silences CUPS after that; the
// other way round the server would have no last known queue to keep.
class silent_cups : public ::testing::Test {
protected:
    // A skip here leaves out the test body, but TearDown still runs.
    void SetUp() override
    {
        if (private_cupsd::binary().empty())
            GTEST_SKIP() << "cupsd is not installed (Debian package cups)";
        std::string error;
        ASSERT_TRUE(cupsd.start({{"tallora", true, true}}, error)) << error;
    }

    // The server once it knows the queue, with CUPS then gone silent.
    void known_then_silent(served& server)
    {
        ASSERT_TRUE(server.started()) << server.log();
        std::string printers;
        // Asks up to 500 times with 10 ms between, so the server has about five seconds or more to
        // find the queue.
        for (int i = 0; i < 500 && printers.find("\"tallora\"") == std::string::npos; ++i) {
            printers = exchange(server.port(), get_request("/printers.json", server.host())).body;
            std::this_thread::sleep_for(10ms);
        }
        ASSERT_NE(printers.find("\"tallora\""), std::string::npos) << printers << server.log();
        cupsd.silence(true);
    }

    // Lifts the silence after the test's server is gone and before the cupsd member is destroyed.
    void TearDown() override { cupsd.silence(false); }

    private_cupsd cupsd;
};

TEST_F(silent_cups, the_page_answers_while_queue_lists_and_prints_wait)
{
    served server({}, {short_limits, {"CUPS_SERVER", cupsd.socket()}});
    known_then_silent(server);
    const std::string token = token_of(server);

    std::vector<std::future<http_reply>> waiting;
    // std::launch::async gives each request a thread at once; a deferred one would not be sent
    // until get(), and nothing would overlap.
    for (int i = 0; i < 50; ++i)
        waiting.push_back(std::async(std::launch::async, [&] {
            return exchange(server.port(), get_request("/printers.json", server.host()));
        }));
    // i is captured by value, since the loop goes on while the threads run.
    for (int i = 0; i < 10; ++i)
        waiting.push_back(std::async(std::launch::async, [&, i] {
            return exchange(server.port(), print_request(server, token, "seed=" + std::to_string(i)));
        }));
    // While they are under way, the page and the health check answer.
    EXPECT_EQ(exchange(server.port(), get_request("/healthz", server.host())).status, 200);
    EXPECT_EQ(exchange(server.port(), get_request("/", server.host())).status, 200);

    int lists = 0;
    int printed = 0;
    int busy = 0;
    // Replies are told apart by what they are, not by their place: JSON is a queue list, a 503 is
    // a print turned away, and what remains must be a print that gave up on CUPS.
    for (std::future<http_reply>& f : waiting) {
        const http_reply reply = f.get();
        if (reply.head.find("application/json") != std::string::npos) {
            EXPECT_EQ(reply.status, 200);
            ++lists;
        } else if (reply.status == 503) {
            EXPECT_EQ(reply.header("Retry-After"), "5");
            EXPECT_EQ(reply.body, "the server is busy printing; try again in a moment\n");
            ++busy;
        } else {
            // The words a print to a silent server ends with.
            EXPECT_EQ(reply.status, 502) << reply.body;
            EXPECT_NE(reply.body.find("not responding"), std::string::npos) << reply.body;
            ++printed;
        }
    }
    EXPECT_EQ(lists, 50);
    // The ten prints split into four that hold their places until cups=1500ms runs out and six
    // that are told to try again.
    EXPECT_EQ(printed, 4) << "four prints wait on CUPS at once";
    EXPECT_EQ(busy, 6);
    // The list says the server is silent, and keeps the queue last known.
    const std::string printers = exchange(server.port(), get_request("/printers.json", server.host())).body;
    EXPECT_NE(printers.find("\"queues\":[\"tallora\"]"), std::string::npos) << printers;
    EXPECT_NE(
        printers.find("\"server_answers\":false,\"note\":\"No CUPS server answers at " + cupsd.socket()),
        std::string::npos)
        << printers;
}

// The process still ends with 0 and the client still gets its answer, a 502, once the 300 ms of
// print_grace are over.
TEST_F(silent_cups, a_stop_gives_up_the_print_that_waits)
{
    // A print waits on CUPS far longer than the stop gives it.
    served server({},
                  {{"TALLORA_TIME_LIMITS", "cups=60s,print_grace=300ms"}, {"CUPS_SERVER", cupsd.socket()}});
    known_then_silent(server);
    const std::string token = token_of(server);
    auto printing = std::async(
        std::launch::async, [&] { return exchange(server.port(), print_request(server, token, "seed=1")); });
    // Time for the request to reach CUPS.
    std::this_thread::sleep_for(500ms);
    // The stop comes before printing.get(), which would otherwise sit out the 60 s limit on CUPS.
    EXPECT_EQ(server.stop(), 0) << server.log();
    const http_reply reply = printing.get();
    EXPECT_EQ(reply.status, 502) << reply.body;
    EXPECT_NE(server.log().find(
                  "tallora: gave up waiting on CUPS for a print to tallora: the server is stopping\n"),
              std::string::npos)
        << server.log();
}

TEST(serve_hostile, a_second_signal_ends_at_once)
{
    served server;
    ASSERT_TRUE(server.started());
    // A request begun and never finished keeps the first stop waiting.
    const int held = connect_to(server.port());
    // The empty line that ends the headers is left out, so the request stays unfinished.
    ASSERT_TRUE(send_all(held, "GET / HTTP/1.1\r\nHost: " + server.host() + "\r\n"));
    std::this_thread::sleep_for(100ms);
    server.signal(SIGTERM);
    // The second signal waits for this line; sent back to back, the two could be handled in either
    // order.
    server.wait_for_log("stopping on SIGTERM");
    server.signal(SIGINT);
    // The usual status for an end by signal: 128 + 2 = 130 for SIGINT.
    EXPECT_EQ(server.wait(), 128 + SIGINT) << server.log();
    EXPECT_NE(server.log().find("tallora: stopping at once on SIGINT\n"), std::string::npos) << server.log();
    ::close(held);
}

// The held connections come through connect_to's default address and the checks through a second
// loopback address. All 1100 stay open on this side until the three targets have answered, so each
// check is made under the full load.
TEST(serve_hostile, one_address_holding_more_connections_than_the_server_takes_holds_nobody_else_off)
{
    served server;
    ASSERT_TRUE(server.started());
    std::vector<int> held;
    for (int i = 0; i < 1100; ++i) {
        const int fd = connect_to(server.port());
        ASSERT_GE(fd, 0) << i;
        // Each begins a request, and goes no further.
        send_all(fd, "GET /sheet.pdf?seed=1 HTTP/1.1\r\n");
        held.push_back(fd);
    }
    for (const char* target : {"/healthz", "/", "/sheet.pdf?seed=2"}) {
        const int other = connect_to(server.port(), "127.0.0.2");
        ASSERT_GE(other, 0);
        ASSERT_TRUE(send_all(other, get_request(target, server.host())));
        const http_reply reply = read_reply(other);
        EXPECT_EQ(reply.status, 200) << target;
        EXPECT_TRUE(reply.complete) << target;
        ::close(other);
    }
    for (const int fd : held)
        ::close(fd);
}

// Each client sends one request after another until it can no longer connect or sees the stop. A
// complete 503 counts as an answer too; what fails the test is a reply cut short, another status
// or a request that could not be sent.
TEST(serve_hostile, a_stop_under_300_clients_answers_every_request_it_received)
{
    served server;
    ASSERT_TRUE(server.started());
    constexpr int clients = 300;
    std::atomic<int> answered{0};
    std::atomic<int> refused{0};
    std::atomic<int> reset{0};
    std::atomic<bool> stopping{false};
    // One element for each client, written by its own thread alone and read after the joins, so it
    // needs no lock.
    std::vector<std::string> faults(clients);
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c) {
        threads.emplace_back([&, c] {
            for (int i = 0;; ++i) {
                const int fd = connect_to(server.port());
                if (fd < 0)
                    return; // no longer listening: nothing was sent
                // Keeps the seeds of different clients apart: request 2 of client 3 asks for seed
                // 300002.
                const std::string target = "/sheet.pdf?pages=9&seed=" + std::to_string(c * 100000 + i);
                if (!send_all(fd, get_request(target, server.host()))) {
                    faults[c] = "sending failed: " + std::string(std::strerror(errno));
                    ++reset;
                    ::close(fd);
                    return;
                }
                const http_reply reply = read_reply(fd, 60s);
                ::close(fd);
                if (reply.complete && reply.status == 200) {
                    ++answered;
                } else if (reply.complete && reply.status == 503) {
                    ++refused;
                } else {
                    faults[c] = "request " + std::to_string(i) + " got " + std::to_string(reply.status) +
                                (reply.complete ? " whole" : " cut short") +
                                (reply.closed ? ", closed" : "") + (stopping ? " after the stop" : "");
                    ++reset;
                    return;
                }
                if (stopping)
                    return;
            }
        });
    }
    // Counts answers over all clients, so a quick one may give several. It makes sure that the
    // stop falls into running work.
    while (answered < 300)
        std::this_thread::sleep_for(10ms);
    EXPECT_EQ(server.stop(), 0) << server.log();
    // Set once the process has ended, so " after the stop" in a fault means after that moment.
    // Clients still in their loop leave by this flag or by a refused connection.
    stopping = true;
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(reset, 0);
    for (int c = 0; c < clients; ++c)
        EXPECT_EQ(faults[c], "") << "client " << c;
    const std::string log = server.log();
    // Compares the tail of the log, as nothing may be logged after this line.
    EXPECT_EQ(log.substr(log.size() - std::string("tallora: stopped\n").size()), "tallora: stopped\n");
}

TEST(serve_hostile, a_secret_file_that_is_no_small_regular_file_is_refused)
{
    test_support::temp_dir dir;
    const std::string folder = dir / "folder";
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    const std::string fifo = dir / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string long_file = dir / "long";
    // One byte more than the 4096 allowed.
    test_support::write_file(long_file, std::string(4097, 's'));
    const std::string escaped = dir / "a\x1b[2Jb";
    struct bad_file {
        std::string path;
        std::string message;
    };
    // /dev/zero never ends, and opening a fifo for reading normally blocks until a writer comes,
    // so the kind of file must be found out without reading it through. The last path does not
    // exist; its ESC must show as "?" in the message.
    const bad_file bad_files[] = {
        {folder, folder + " is not a regular file: the secret must be one"},
        {"/dev/zero", "/dev/zero is not a regular file: the secret must be one"},
        {fifo, fifo + " is not a regular file: the secret must be one"},
        {long_file, long_file + " holds more than 4096 bytes: too long for a secret"},
        {escaped, "cannot read " + dir / "a?[2Jb" + ": No such file or directory"},
    };
    for (const bad_file& bad : bad_files) {
        served server({"--token-secret-file", bad.path});
        EXPECT_FALSE(server.started()) << bad.path;
        EXPECT_EQ(server.stop(), 2) << bad.path;
        // The whole log is compared, so the refusal must be the one line written.
        EXPECT_EQ(server.log(), "tallora: " + bad.message + "\n");
    }
}

} // namespace
