// The README's nginx example in front of two `tallora serve` instances that
// share the print token's secret: nginx (Debian's) runs as this test's own
// process, on a free loopback port, with its configuration and files in a
// temporary directory.
#include "private_cupsd.h"
#include "served.h"
#include "test_support/files.h"

#include <chrono>
#include <csignal>
#include <thread>

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace web_test;
using namespace std::chrono_literals;
using printing_test::private_cupsd;

// Puts the nginx configuration from the README in front of two servers and checks that it does not
// matter which of them answers, that a repeated PDF is made once, and that a token from one
// server's page works at the other. readme_example cuts out the block, nginx_process fills in the
// test's addresses and runs nginx on it, and behind_nginx gives both servers the same arguments.
// The servers must be up before nginx starts, because their ports go into its configuration; nginx
// is declared after them, so it is stopped first.
constexpr const char* nginx_binary = "/usr/sbin/nginx";
// Clients send this name through nginx, and each instance accepts it by --allow-host. Nothing
// looks it up, as exchange connects by port.
constexpr const char* site_name = "worksheets.school.example";

// Changes the first occurrence alone. Text that is not found comes back as it was, without an
// error, so the addresses sought in start() must match the README's to the letter.
std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    const std::size_t at = text.find(from);
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

// The README's nginx block, with the test's addresses and paths.
std::string readme_example()
{
    const std::string readme = test_support::read_file(std::string(PROJECT_SOURCE_DIR) + "/README.md");
    const std::string start = "```nginx\n";
    const std::size_t at = readme.find(start);
    if (at == std::string::npos)
        return {};
    // Taken from behind the opening fence of 9 characters: with the fence at 100 and the closing
    // one at 300, the block starts at 109 and is 191 long.
    const std::size_t end = readme.find("```", at + start.size());
    return readme.substr(at + start.size(), end - at - start.size());
}

int free_port()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port is left at zero, which asks the kernel for a free one; getsockname then reads it
    // back. The socket is closed so that nginx can bind the port itself.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

// Owns the nginx process and the directory it writes in. The destructor waits for the process to
// end before the members go, so the directory is not removed from under it.
class nginx_process {
public:
    // nginx with the README's example, its upstreams `a` and `b`.
    bool start(const served& a, const served& b, std::string& error)
    {
        std::string example = readme_example();
        if (example.empty()) {
            error = "no nginx example in the README";
            return false;
        }
        port_ = free_port();
        example = replaced(example, "10.0.0.11:8631", a.host());
        example = replaced(example, "10.0.0.12:8631", b.host());
        example = replaced(example, "/var/cache/nginx/tallora", dir_ / "cache");
        // The listener turns from TLS on port 443 into plain HTTP on loopback, which needs no
        // privilege and suits the plain text the tests send.
        example = replaced(example, "listen 443 ssl;", "listen 127.0.0.1:" + std::to_string(port_) + ";");
        const std::string& d = dir_.path();
        // With daemon and master_process off, nginx stays in the one process that was forked, so
        // pid_ is the server itself and a single SIGTERM ends it. The temporary paths move into
        // the test's directory, away from the system's.
        const std::string config =
            "daemon off;\nmaster_process off;\nerror_log " + d + "/error.log;\npid " + d +
            "/nginx.pid;\nevents { worker_connections 256; }\nhttp {\naccess_log off;\n"
            "client_body_temp_path " +
            d + "/body;\nproxy_temp_path " + d + "/proxy;\nfastcgi_temp_path " + d +
            "/fastcgi;\nuwsgi_temp_path " + d + "/uwsgi;\nscgi_temp_path " + d + "/scgi;\n" + example + "}\n";
        test_support::write_file(dir_ / "nginx.conf", config);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::execl(nginx_binary, nginx_binary, "-p", d.c_str(), "-c", (d + "/nginx.conf").c_str(), "-e",
                    (d + "/error.log").c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        for (int i = 0; i < 500; ++i) {
            const int fd = connect_to(port_);
            if (fd >= 0) {
                ::close(fd);
                return true;
            }
            // An nginx that has exited ends the wait early. It is reaped by this call, so pid_ is
            // cleared: the number may pass to another process, which the destructor would then
            // signal. On a timeout pid_ stays set, and the destructor ends nginx.
            if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
                pid_ = -1;
                break;
            }
            std::this_thread::sleep_for(10ms);
        }
        error = "nginx did not start: " + test_support::read_file(dir_ / "error.log");
        return false;
    }

    ~nginx_process()
    {
        // kill with -1 would signal all the processes this user may signal, so an object with no
        // running nginx must skip this.
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }

    int port() const { return port_; }
    std::string host() const { return std::string(site_name) + ":" + std::to_string(port_); }

private:
    test_support::temp_dir dir_;
    pid_t pid_ = -1;
    int port_ = 0;
};

class behind_nginx : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (::access(nginx_binary, X_OK) != 0)
            GTEST_SKIP() << "nginx is not installed (Debian package nginx-light)";
        test_support::write_file(secret_dir / "secret", "the secret the two instances share\n");
    }

    // Both instances get the same secret file. The token is part of the page, so the equal pages
    // and the print through the other instance both rest on it.
    std::vector<std::string> args() const
    {
        return {"--allow-host", site_name, "--token-secret-file", secret_dir / "secret"};
    }

    http_reply get(const nginx_process& nginx, const std::string& target,
                   const std::vector<std::string>& headers = {})
    {
        return exchange(nginx.port(), get_request(target, nginx.host(), headers));
    }

    test_support::temp_dir secret_dir;
};

int log_count(const std::string& log, const std::string& text)
{
    int count = 0;
    for (std::size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
        ++count;
    return count;
}

TEST_F(behind_nginx, either_instance_gives_the_same_bytes_and_the_proxy_keeps_a_pdf)
{
    served a(args(), frozen_clock());
    served b(args(), frozen_clock());
    ASSERT_TRUE(a.started() && b.started()) << a.log() << b.log();
    nginx_process nginx;
    std::string error;
    ASSERT_TRUE(nginx.start(a, b, error)) << error;

    // The page and a sheet: the same from either instance and through the proxy.
    for (const char* target : {"/", "/sheet.json?seed=3", "/sheet/1.png?seed=3", "/sheet.pdf?seed=3"}) {
        const http_reply proxied = get(nginx, target);
        const http_reply from_a = exchange(a.port(), get_request(target, a.host()));
        const http_reply from_b = exchange(b.port(), get_request(target, b.host()));
        ASSERT_EQ(proxied.status, 200) << target << proxied.body;
        EXPECT_TRUE(proxied.body == from_a.body && from_a.body == from_b.body) << target;
        // A client may revalidate with the other instance than the one that gave it its copy, so
        // the tags have to agree along with the bytes.
        EXPECT_EQ(from_a.header("ETag"), from_b.header("ETag")) << target;
        EXPECT_EQ(proxied.header("ETag"), from_a.header("ETag")) << target;
    }

    // A client's copy is revalidated.
    const http_reply page = get(nginx, "/");
    const http_reply again = get(nginx, "/", {"If-None-Match: " + page.header("ETag")});
    EXPECT_EQ(again.status, 304);
    EXPECT_EQ(again.body, "");

    // A repeated PDF comes from the proxy's cache: one instance made it once.
    const std::string pdf = "/sheet.pdf?pages=9&seed=77";
    // Nothing before this asked for the recipe, so the first request has to go through to an
    // instance.
    const http_reply made = get(nginx, pdf);
    const http_reply kept = get(nginx, pdf);
    ASSERT_EQ(made.status, 200);
    EXPECT_EQ(made.body.substr(0, 5), "%PDF-");
    EXPECT_TRUE(made.body == kept.body);
    const http_reply unchanged = get(nginx, pdf, {"If-None-Match: " + made.header("ETag")});
    EXPECT_EQ(unchanged.status, 304);
    // An instance logs a request once its answer is sent, so the line may
    // come just after the client has the answer.
    const std::string line = "\"GET " + pdf + "\" 200";
    std::string logs = a.log() + b.log();
    // Waits up to about 60 s (6000 times 10 ms) for a first line. The logs are joined, as either
    // instance may have been asked; a second line would show that the cache was missed.
    for (int i = 0; i < 6000 && log_count(logs, line) == 0; ++i) {
        std::this_thread::sleep_for(10ms);
        logs = a.log() + b.log();
    }
    EXPECT_EQ(log_count(logs, line), 1) << logs;
}

TEST_F(behind_nginx, a_page_from_one_instance_prints_through_the_other)
{
    if (private_cupsd::binary().empty())
        GTEST_SKIP() << "cupsd is not installed (Debian package cups)";
    private_cupsd cupsd;
    std::string error;
    ASSERT_TRUE(cupsd.start({{"tallora", true, true}}, error)) << error;
    served a(args(), {{"CUPS_SERVER", cupsd.socket()}});
    served b(args(), {{"CUPS_SERVER", cupsd.socket()}});
    ASSERT_TRUE(a.started() && b.started()) << a.log() << b.log();
    // Each instance is asked directly, since through nginx both questions could go to the same
    // one.
    for (const served* s : {&a, &b}) {
        std::string printers;
        for (int i = 0; i < 500 && printers.find("\"tallora\"") == std::string::npos; ++i) {
            printers = exchange(s->port(), get_request("/printers.json", s->host())).body;
            std::this_thread::sleep_for(10ms);
        }
        ASSERT_NE(printers.find("\"tallora\""), std::string::npos) << printers;
    }
    nginx_process nginx;
    ASSERT_TRUE(nginx.start(a, b, error)) << error;

    const std::string page = get(nginx, "/").body;
    const std::string marker = "name=\"tallora-print-token\" content=\"";
    const std::size_t at = page.find(marker);
    ASSERT_NE(at, std::string::npos);
    // Read once and used for both prints, so one of them reaches an instance that did not make
    // this page.
    const std::string token = page.substr(at + marker.size(), 64);
    // Two prints: the proxy sends one to each instance.
    for (int i = 0; i < 2; ++i) {
        const std::string body = "queue=tallora";
        const http_reply sent =
            exchange(nginx.port(),
                     "POST /print?seed=" + std::to_string(40 + i) + " HTTP/1.1\r\nHost: " + nginx.host() +
                         "\r\nConnection: close\r\nOrigin: http://" + nginx.host() +
                         "\r\nSec-Fetch-Site: same-origin\r\nX-Tallora-Token: " + token +
                         "\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                         std::to_string(body.size()) + "\r\n\r\n" + body);
        EXPECT_EQ(sent.status, 200) << sent.body;
        EXPECT_EQ(sent.body.rfind("Sent to printer tallora as job ", 0), 0u) << sent.body;
    }
    EXPECT_EQ(cupsd.jobs().size(), 2u);
    // There were two prints in all, so a line in each log means that each instance took one.
    for (const served* s : {&a, &b}) {
        const std::string log = s->wait_for_log("\"POST /print?seed=");
        EXPECT_NE(log.find("\"POST /print?seed="), std::string::npos) << log;
    }
}

} // namespace
