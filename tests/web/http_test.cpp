// `tallora serve` over HTTP: the messages of bad values, the names it answers
// to, print requests it refuses, requests too big, many clients at once, a
// client that stalls, and its end on SIGTERM while it is busy.
#include "served.h"
#include "test_support/files.h"
#include "test_support/hostile_text.h"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using namespace web_test;
using namespace std::chrono_literals;

// Runs the server as a process of its own, sends it raw HTTP/1.1 text over sockets, and checks the
// status, headers, body and log that come back. A test on the fixture gets a new server, so the
// log it searches holds no other test's requests. get_request and post build the text, and
// exchange sends it and reads the reply; tests about timing or many connections call connect_to,
// send_all and read_reply themselves. Tests that need other settings, or a server that fails to
// start, construct their own and check started() before anything else.
class serve_test : public ::testing::Test {
protected:
    // A fatal failure here keeps googletest from running the test body, so no test talks to a
    // server that is not up.
    void SetUp() override { ASSERT_TRUE(server.started()) << server.out() << server.log(); }

    http_reply get(const std::string& target, const std::vector<std::string>& headers = {})
    {
        return exchange(server.port(), get_request(target, server.host(), headers));
    }

    // The print token, from the page as a browser reads it.
    std::string token()
    {
        const std::string page = get("/").body;
        const std::string marker = "name=\"tallora-print-token\" content=\"";
        const std::size_t at = page.find(marker);
        return at == std::string::npos ? "" : page.substr(at + marker.size(), 64);
    }

    // The given headers are whole lines without their line ends. Nothing is added for a token or
    // an origin, so a test can leave either out or send a wrong one.
    std::string post(const std::string& target, const std::string& body,
                     const std::vector<std::string>& headers)
    {
        std::string request = "POST " + target + " HTTP/1.1\r\nHost: " + server.host() +
                              "\r\nConnection: close\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                              "Content-Length: " +
                              std::to_string(body.size()) + "\r\n";
        for (const std::string& line : headers)
            request += line + "\r\n";
        return request + "\r\n" + body;
    }

    served server;
};

struct bad_value {
    const char* query;
    const char* message;
};

// One bad value of each option, with the message the command line gives.
const bad_value bad_values[] = {
    {"operation=%25", "Operation must be +, -, x, * or /"},
    {"pages=0", "Pages must be 1 to 9"},
    {"digits=5,1", "Digits must be TOP,BOTTOM with each 1 to 4, such as 3,2"},
    {"carry=2", "Allow carry must be y or n"},
    {"borrow=yes", "Allow borrow must be y or n"},
    {"remainder=", "Allow remainder must be y or n"},
    {"large=0", "Large print (double width) must be y or n"},
    {"seed=x", "Seed must be a whole number from 0 to 4294967295"},
    {"count=101", "Sheets must be 1 to 100"},
    {"printer=cups", "unknown parameter 'printer'"},
};

TEST_F(serve_test, every_options_bad_value_gets_400_and_the_command_lines_message)
{
    for (const bad_value& bad : bad_values) {
        for (const char* path : {"/sheet.pdf", "/sheet.json", "/sheet/1.png"}) {
            // A fixed seed follows each query except one that already starts with seed=, which
            // must not name it twice: pages=0 is sent as pages=0&seed=1, seed=x as it stands. The
            // %25 of the first entry is a percent sign once decoded.
            const std::string query = bad.query;
            const http_reply reply =
                get(std::string(path) + "?" + query + (query.rfind("seed=", 0) == 0 ? "" : "&seed=1"));
            EXPECT_EQ(reply.status, 400) << path << "?" << query;
            EXPECT_EQ(reply.body, std::string(bad.message) + "\n") << path << "?" << query;
            EXPECT_EQ(reply.header("Cache-Control"), "no-store");
        }
    }
}

// exchange is given only a port, so the three requests go to the same listener whatever name they
// carry. The different answer has to come from the Host header.
TEST_F(serve_test, answers_only_the_names_it_listens_as)
{
    EXPECT_EQ(get("/").status, 200);
    EXPECT_EQ(exchange(server.port(), get_request("/", "localhost:" + std::to_string(server.port()))).status,
              200);
    // A name of another site that resolves to 127.0.0.1 reaches nothing.
    const http_reply rebound = exchange(
        server.port(), get_request("/sheet.pdf?seed=1", "attacker.example:" + std::to_string(server.port())));
    EXPECT_EQ(rebound.status, 421);
    EXPECT_EQ(rebound.body.find("%PDF"), std::string::npos);
}

TEST_F(serve_test, every_answer_carries_the_security_headers)
{
    for (const char* target : {"/", "/page.js", "/sheet.pdf?seed=1", "/nothing"}) {
        const http_reply reply = get(target);
        EXPECT_EQ(reply.header("X-Content-Type-Options"), "nosniff") << target;
        EXPECT_NE(reply.header("Content-Security-Policy").find("frame-ancestors 'none'"), std::string::npos)
            << target;
        // This check alone would pass on a reply with no policy at all; the one before it, which
        // needs frame-ancestors to be found, rules that out.
        EXPECT_EQ(reply.header("Content-Security-Policy").find("unsafe-inline"), std::string::npos) << target;
    }
}

TEST_F(serve_test, print_is_refused_without_the_token_and_from_another_origin)
{
    const std::string page_token = token();
    // Without this check a page that lost its token would still make the attempts below come out
    // as 403, and they would prove nothing.
    ASSERT_EQ(page_token.size(), 64u);
    const std::string origin = "Origin: http://" + server.host();
    struct attempt {
        std::vector<std::string> headers;
        int status;
    };
    // Each attempt has one thing wrong and the rest right: no token, a token of the right length
    // with other characters, a foreign origin, and a good token and origin marked as cross-site. A
    // 403 can then be laid to that one thing.
    const attempt attempts[] = {
        {{origin}, 403},
        {{"X-Tallora-Token: " + std::string(64, 'a'), origin}, 403},
        {{"X-Tallora-Token: " + page_token, "Origin: http://attacker.example"}, 403},
        {{"X-Tallora-Token: " + page_token, origin, "Sec-Fetch-Site: cross-site"}, 403},
    };
    for (const attempt& a : attempts) {
        const http_reply reply = exchange(server.port(), post("/print?seed=1", "queue=tallora", a.headers));
        EXPECT_EQ(reply.status, a.status) << a.headers.front();
    }
    // A GET never prints.
    EXPECT_EQ(get("/print?seed=1&queue=tallora").status, 405);
    EXPECT_EQ(server.log().find(page_token), std::string::npos) << "the token is never logged";
}

TEST_F(serve_test, requests_past_the_limits_are_refused)
{
    // A request line far longer than any recipe.
    const http_reply long_line = get("/sheet.pdf?seed=1&" + std::string(100000, 'a'));
    // Either outcome counts. A server may close while the client is still writing, and the reset
    // that follows can throw away an answer already sent, so the client may see a closed
    // connection and status 0 instead of an error status.
    EXPECT_TRUE(long_line.status >= 400 || (long_line.status == 0 && long_line.closed))
        << long_line.status << long_line.head;
    // Too many headers.
    std::vector<std::string> many;
    // These come to about 1.6 KB with their line ends, so it is their number and not their size
    // that goes past a limit.
    for (int i = 0; i < 100; ++i)
        many.push_back("X-Filler-" + std::to_string(i) + ": 1");
    EXPECT_EQ(get("/", many).status, 431);
    // Headers too large for a connection's memory.
    const http_reply big_header = get("/", {"X-Filler: " + std::string(100000, 'b')});
    EXPECT_TRUE(big_header.status >= 400 || (big_header.status == 0 && big_header.closed)) << big_header.head;
    // A body larger than any print request, announced or sent in chunks.
    EXPECT_EQ(exchange(server.port(), post("/print?seed=1", std::string(10000, 'q'), {})).status, 413);
    // Two chunks of 3000 bytes, each after its length in hexadecimal (bb8), make a body of 6000.
    // No Content-Length announces that, so the server has to count what arrives. Like the POST
    // above, this one has no token and still expects 413, not 403: the size is judged first.
    const std::string chunk(3000, 'q');
    char size[16];
    std::snprintf(size, sizeof size, "%zx", chunk.size());
    const std::string chunked = "POST /print?seed=1 HTTP/1.1\r\nHost: " + server.host() +
                                "\r\nConnection: close\r\nTransfer-Encoding: chunked\r\n\r\n" + size +
                                "\r\n" + chunk + "\r\n" + size + "\r\n" + chunk + "\r\n0\r\n\r\n";
    EXPECT_EQ(exchange(server.port(), chunked).status, 413);
    // The server still answers.
    EXPECT_EQ(get("/").status, 200);
}

TEST_F(serve_test, two_hundred_clients_at_once_are_all_answered)
{
    constexpr int clients = 200;
    std::vector<int> sockets;
    // Every connection is open before the first request is sent.
    for (int i = 0; i < clients; ++i) {
        sockets.push_back(connect_to(server.port()));
        ASSERT_GE(sockets.back(), 0) << i;
    }
    // Sized before the threads start. Each thread writes its own element alone, so no lock is
    // needed, but the vector must not grow while they run.
    std::vector<http_reply> replies(clients);
    std::vector<std::thread> threads;
    for (int i = 0; i < clients; ++i) {
        // i is captured by value, since the loop changes it while earlier threads still run. The
        // seeds go from 1000 to 1199, so no two clients ask for the same sheet.
        threads.emplace_back([&, i] {
            const std::string target = "/sheet.pdf?pages=9&seed=" + std::to_string(1000 + i);
            if (send_all(sockets[i], get_request(target, server.host())))
                replies[i] = read_reply(sockets[i], 120s);
            ::close(sockets[i]);
        });
    }
    for (std::thread& t : threads)
        t.join();
    for (int i = 0; i < clients; ++i) {
        EXPECT_EQ(replies[i].status, 200) << "client " << i;
        EXPECT_TRUE(replies[i].complete) << "client " << i;
        EXPECT_EQ(replies[i].body.substr(0, 5), "%PDF-") << "client " << i;
    }
}

TEST(serve, a_client_that_stalls_is_dropped_and_others_are_served_meanwhile)
{
    // The limit on receiving a request, short.
    served server({}, {{"TALLORA_TIME_LIMITS", "request=1s,idle=1s"}});
    ASSERT_TRUE(server.started()) << server.log();
    const auto get = [&server](const std::string& target) {
        return exchange(server.port(), get_request(target, server.host()));
    };
    // Half a request line, then nothing.
    const int stalled = connect_to(server.port());
    ASSERT_GE(stalled, 0);
    ASSERT_TRUE(send_all(stalled, "GET /sheet.pdf?seed=1 HTTP/1.1\r\nHost: " + server.host()));
    // One that sends a byte at a time, slowly, never finishing.
    const int trickling = connect_to(server.port());
    ASSERT_GE(trickling, 0);
    std::atomic<bool> trickle_dropped{false};
    // A byte every 250 ms keeps the connection from being idle for the 1 s limit, so it takes the
    // limit on the whole request to end it. With more than 200 bytes to send, the loop would
    // otherwise last over 50 s.
    std::thread trickle([&] {
        const std::string request = get_request("/", server.host(), {"X-Slow: " + std::string(200, 's')});
        // The last two bytes, the line end that closes the headers, are held back, so the request
        // stays unfinished even if the loop runs out.
        for (std::size_t i = 0; i < request.size() - 2; ++i) {
            // A send does not fail the moment the server closes: a byte that reaches the closed
            // connection is answered with a reset, and a later send reports it.
            if (!send_all(trickling, request.substr(i, 1))) {
                trickle_dropped = true;
                return;
            }
            std::this_thread::sleep_for(250ms);
        }
    });
    for (int i = 0; i < 20; ++i) {
        const http_reply reply = get("/sheet.pdf?seed=" + std::to_string(i));
        EXPECT_EQ(reply.status, 200) << i;
    }
    // The stalled connection is closed by the server, without an answer.
    const http_reply dropped = read_reply(stalled, 60s);
    EXPECT_TRUE(dropped.closed);
    EXPECT_NE(dropped.status, 200);
    ::close(stalled);
    // Joined before the flag is read and the socket closed, because the thread uses both.
    trickle.join();
    EXPECT_TRUE(trickle_dropped) << "a client that never finishes its request is not kept";
    ::close(trickling);
    const std::string log = server.wait_for_log("GET /sheet.pdf?seed=19\" 200");
    EXPECT_NE(log.find("GET /sheet.pdf?seed=19\" 200"), std::string::npos) << log;
}

TEST_F(serve_test, sigterm_under_load_lets_requests_under_way_finish_and_ends_cleanly)
{
    std::atomic<bool> stopping{false};
    std::atomic<int> answered{0};
    std::atomic<int> cut{0};
    std::vector<std::thread> clients;
    for (int c = 0; c < 8; ++c) {
        clients.emplace_back([&, c] {
            // The i < 1 lets a thread that starts late make one request even if stopping is
            // already set. stopping is set after stop() has returned, so the clients go on asking
            // throughout the shutdown, and leave when connecting fails or no reply comes.
            for (int i = 0; !stopping || i < 1; ++i) {
                const int fd = connect_to(server.port());
                if (fd < 0)
                    return; // no longer listening
                const std::string target = "/sheet.pdf?pages=9&seed=" + std::to_string(c * 100000 + i);
                const bool sent = send_all(fd, get_request(target, server.host()));
                const http_reply reply = read_reply(fd, 60s);
                ::close(fd);
                // A whole 200 counts as answered. Any other reply with a status, an error
                // included, counts as cut if the request was sent. No status at all counts as
                // neither, since the connection may still have been waiting when the server
                // stopped.
                if (reply.status == 200 && reply.complete)
                    ++answered;
                else if (sent && reply.status != 0)
                    ++cut; // a reply begun and not finished
                if (reply.status == 0)
                    return;
            }
        });
    }
    while (answered < 40)
        std::this_thread::sleep_for(10ms);
    const int status = server.stop();
    stopping = true;
    for (std::thread& t : clients)
        t.join();
    EXPECT_EQ(status, 0) << server.log();
    EXPECT_EQ(cut, 0) << "a reply was cut short";
    const std::string log = server.log();
    EXPECT_NE(log.find("tallora: stopping on SIGTERM"), std::string::npos) << log;
    EXPECT_EQ(log.substr(log.size() - std::string("tallora: stopped\n").size()), "tallora: stopped\n");
}

TEST_F(serve_test, a_recipes_answer_is_revalidated_with_its_etag)
{
    const http_reply first = get("/sheet.pdf?seed=9&pages=2");
    ASSERT_EQ(first.status, 200);
    EXPECT_EQ(first.header("Content-Type"), "application/pdf");
    const std::string etag = first.header("ETag");
    ASSERT_FALSE(etag.empty());
    const http_reply again = get("/sheet.pdf?seed=9&pages=2", {"If-None-Match: " + etag});
    EXPECT_EQ(again.status, 304);
    EXPECT_EQ(again.body, "");
}

TEST_F(serve_test, one_log_line_for_each_request)
{
    get("/");
    get("/sheet.json?seed=3");
    get("/missing");
    // A request's line is written once its answer has gone, by the thread
    // that served it: the lines of requests close together may come in
    // any order.
    for (const char* line : {"127.0.0.1 \"GET /\" 200 ", "127.0.0.1 \"GET /sheet.json?seed=3\" 200 ",
                             "127.0.0.1 \"GET /missing\" 404 "}) {
        const std::string log = server.wait_for_log(line);
        EXPECT_NE(log.find(line), std::string::npos) << line << " in\n" << log;
    }
}

// A request line may carry any byte but a blank or a line end: the log
// line and the refusal repeat it as the form shows a name, so neither sends
// an escape sequence to a terminal that shows them.
TEST_F(serve_test, a_request_is_logged_and_refused_with_nothing_a_terminal_acts_on)
{
    for (const test_support::hostile_text& text : test_support::hostile_texts) {
        if (text.raw.find_first_of(" \t\r\n") != std::string::npos)
            continue; // it would end the request's target
        const http_reply reply = get("/" + text.raw);
        EXPECT_EQ(reply.status, 404) << text.name;
        EXPECT_EQ(reply.body, "there is nothing at /" + text.shown + "\n") << text.name;
        const std::string line = "127.0.0.1 \"GET /" + text.shown + "\" 404 ";
        const std::string log = server.wait_for_log(line);
        EXPECT_NE(log.find(line), std::string::npos) << text.name;
        // The log must hold the shown form and not the raw one, so an entry without blanks whose
        // two forms are equal would fail here.
        EXPECT_EQ(log.find(text.raw), std::string::npos) << text.name;
    }
}

TEST(serve, refuses_a_wrong_setting_before_it_listens)
{
    struct setting {
        std::vector<std::string> args;
        const char* message;
    };
    const setting settings[] = {
        {{"--printers", "a,,b"}, "tallora: --printers must be all, none or queue names joined by commas\n"},
        {{"--listen", "127.0.0.1"},
         "tallora: --listen must be ADDRESS:PORT, such as 127.0.0.1:8631 or [::]:8631\n"},
        {{"--listen", "127.0.0.1:70000"},
         "tallora: --listen must be ADDRESS:PORT, such as 127.0.0.1:8631 or [::]:8631\n"},
        {{"--allow-host", "a/b"}, "tallora: --allow-host must name a host, such as worksheets.example.org\n"},
    };
    for (const setting& s : settings) {
        // --listen given again takes the place of the fixture's.
        served server(s.args);
        EXPECT_FALSE(server.started()) << s.args.front();
        // A wrong setting ends with status 2, while a port in use, tested below, ends with 1. The
        // whole log is compared, so the server may write nothing besides the message.
        EXPECT_EQ(server.stop(), 2) << s.args.front();
        EXPECT_EQ(server.log(), s.message);
    }
}

// The address as given is repeated on one line, with nothing in it that a
// terminal acts on.
TEST(serve, a_listen_address_that_names_no_host_is_repeated_on_one_line)
{
    // The escape byte and the line end each come out as a question mark and the printable
    // characters stay, which gives no?[5mhost? before the port.
    served server({"--listen", "no\x1b[5mhost\n:8631"});
    EXPECT_FALSE(server.started());
    EXPECT_NE(server.stop(), 0);
    const std::string log = server.log();
    EXPECT_EQ(log.rfind("tallora: cannot listen on no?[5mhost?:8631: ", 0), 0u) << log;
    EXPECT_EQ(log.find('\n'), log.size() - 1) << log;
}

TEST(serve, a_port_in_use_is_named_with_the_reason)
{
    served first;
    ASSERT_TRUE(first.started());
    // first goes on listening and is destroyed after second, so the port stays taken for as long
    // as second tries it.
    served second({"--listen", first.host()});
    EXPECT_FALSE(second.started());
    EXPECT_EQ(second.stop(), 1);
    EXPECT_EQ(second.log(), "tallora: cannot listen on " + first.host() + ": Address already in use\n");
}

} // namespace
