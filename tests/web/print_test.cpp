// The sheets the server makes are the command line's: its PDF is the one
// `tallora print -o` writes for the same recipe, and a print request puts
// the same jobs in a CUPS queue (a cupsd of the test's own).
#include "private_cupsd.h"
#include "served.h"
#include "test_support/files.h"

#include <chrono>
#include <cstdlib>
#include <thread>

#include <gtest/gtest.h>
#include <sys/wait.h>

namespace {

using namespace web_test;
using printing_test::cups_queue;
using printing_test::private_cupsd;

// Runs `tallora print ARGS` with `env` added, as a shell would.
int run_print(const std::vector<std::string>& args, const environment& env, const std::string& directory)
{
    // The directory and environment are changed in the child, after the fork, so the test's own
    // process keeps its own. A relative -o path in args therefore lands in the given directory.
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::chdir(directory.c_str()) != 0)
            _exit(126);
        ::setenv("TZ", "UTC", 1);
        for (const auto& [name, value] : env)
            ::setenv(name.c_str(), value.c_str(), 1);
        std::vector<std::string> argv = {TALLORA_BINARY, "print"};
        argv.insert(argv.end(), args.begin(), args.end());
        // The pointers lead into the strings of argv, so argv must have its full length before the
        // first is taken: growing it later could move the strings.
        std::vector<char*> c_argv;
        for (std::string& a : argv)
            c_argv.push_back(a.data());
        c_argv.push_back(nullptr);
        ::execv(c_argv[0], c_argv.data());
        // Reached when execv has failed. _exit, unlike exit, neither flushes output buffers copied
        // from the parent nor runs its exit handlers.
        _exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child ended by a signal gives -1, so a crash is not taken for the 0 the callers expect.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// One recipe written twice, as a query and as arguments; the two have to be changed together.
struct same_sheet {
    const char* query;
    std::vector<std::string> args;
};

// googletest finds this through the type's namespace and uses it to show the parameter; without it
// the struct would be printed as raw bytes.
void PrintTo(const same_sheet& c, std::ostream* out) { *out << c.query; }

// The rows reach both ends of the seed's range, 0 and 4294967295, which is 2^32 - 1. Some
// spellings differ between the two sides: %2F is the slash of a division, and duplex=y stands for
// --duplex, which takes no value.
const same_sheet same_sheets[] = {
    {"seed=1812433253", {"--seed", "1812433253"}},
    {"operation=-&pages=9&digits=4,3&borrow=n&seed=7",
     {"--operation", "-", "--pages", "9", "--digits", "4,3", "--borrow", "n", "--seed", "7"}},
    {"operation=x&large=n&seed=4294967295&count=3",
     {"--operation", "x", "--large", "n", "--seed", "4294967295", "--count", "3"}},
    {"operation=%2F&digits=3,1&remainder=n&pages=2&seed=0",
     {"--operation", "/", "--digits", "3,1", "--remainder", "n", "--pages", "2", "--seed", "0"}},
    {"pages=3&seed=11&count=2&keys=end&duplex=y",
     {"--pages", "3", "--seed", "11", "--count", "2", "--keys", "end", "--duplex"}},
};

class pdf_of_the_server : public ::testing::TestWithParam<same_sheet> {};

TEST_P(pdf_of_the_server, is_byte_for_byte_the_pdf_of_tallora_print)
{
    // The same frozen_clock() goes to the server here and to the command below, so a difference in
    // bytes cannot come from the time at which each ran.
    served server({}, frozen_clock());
    ASSERT_TRUE(server.started()) << server.log();
    const http_reply reply =
        exchange(server.port(), get_request(std::string("/sheet.pdf?") + GetParam().query, server.host()));
    ASSERT_EQ(reply.status, 200) << reply.body;
    ASSERT_TRUE(reply.complete);

    test_support::temp_dir dir;
    std::vector<std::string> args = GetParam().args;
    args.insert(args.end(), {"-o", "sheet.pdf"});
    ASSERT_EQ(run_print(args, frozen_clock(), dir.path()), 0);
    const std::string printed = test_support::read_file(dir / "sheet.pdf");
    // Two empty results would be equal too; the start of a PDF shows that there is something to
    // compare.
    ASSERT_EQ(printed.substr(0, 5), "%PDF-");
    // EXPECT_EQ would print both binary files on a mismatch, so the sizes are given instead.
    EXPECT_TRUE(reply.body == printed)
        << "the server's PDF (" << reply.body.size() << " bytes) differs from tallora print's ("
        << printed.size() << " bytes)";
}

INSTANTIATE_TEST_SUITE_P(recipes, pdf_of_the_server, ::testing::ValuesIn(same_sheets));

// With the keys apart, /sheet.pdf is tallora print's FILE.pdf and /keys.pdf
// the FILE-keys.pdf beside it; without, there is no /keys.pdf.
TEST(pdf_of_the_server, keys_apart_are_the_file_beside_tallora_print_s)
{
    served server({}, frozen_clock());
    ASSERT_TRUE(server.started()) << server.log();
    test_support::temp_dir dir;
    ASSERT_EQ(run_print({"--seed", "8", "--count", "2", "--keys", "apart", "--duplex", "-o", "set.pdf"},
                        frozen_clock(), dir.path()),
              0);
    for (const auto& [path, file] :
         {std::pair{"/sheet.pdf", "set.pdf"}, std::pair{"/keys.pdf", "set-keys.pdf"}}) {
        const http_reply reply =
            exchange(server.port(),
                     get_request(std::string(path) + "?seed=8&count=2&keys=apart&duplex=y", server.host()));
        ASSERT_EQ(reply.status, 200) << path << ": " << reply.body;
        const std::string printed = test_support::read_file(dir / file);
        ASSERT_EQ(printed.substr(0, 5), "%PDF-");
        EXPECT_TRUE(reply.body == printed) << path << " differs from " << file;
    }
    EXPECT_EQ(exchange(server.port(), get_request("/keys.pdf?seed=8&keys=end", server.host())).status, 404);
}

// Gives a test a cupsd with three queues: tallora, which the server offers when told nothing,
// office, which takes jobs but is not the default, and closed, which refuses them. The daemon is a
// member and the server a local of the test body, so the server goes first.
class print_to_cups : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (private_cupsd::binary().empty())
            GTEST_SKIP() << "cupsd is not installed (Debian package cups)";
        std::string error;
        ASSERT_TRUE(
            cupsd.start({{"tallora", true, true}, {"office", true, false}, {"closed", false, false}}, error))
            << error;
    }

    std::string token(const served& server)
    {
        const std::string page = exchange(server.port(), get_request("/", server.host())).body;
        const std::string marker = "name=\"tallora-print-token\" content=\"";
        const std::size_t at = page.find(marker);
        return at == std::string::npos ? "" : page.substr(at + marker.size(), 64);
    }

    // The queues once the server has had CUPS's first answer.
    std::string printers(const served& server)
    {
        // Up to 500 tries 10 ms apart take about 5 s plus the requests. When they run out the last
        // body is returned all the same, so the caller's check fails and shows it.
        std::string body;
        for (int i = 0; i < 500; ++i) {
            body = exchange(server.port(), get_request("/printers.json", server.host())).body;
            if (body.find("\"server_answers\":true") != std::string::npos)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return body;
    }

    // Carries the token, read from the page by a request of its own, and an origin equal to the
    // host, so a 403 here is about the queue. query and queue go in unescaped and must be given as
    // they are to be sent.
    http_reply print(const served& server, const std::string& query, const std::string& queue)
    {
        const std::string body = "queue=" + queue;
        return exchange(server.port(),
                        "POST /print?" + query + " HTTP/1.1\r\nHost: " + server.host() +
                            "\r\nConnection: close\r\nOrigin: http://" + server.host() +
                            "\r\nSec-Fetch-Site: same-origin\r\nX-Tallora-Token: " + token(server) +
                            "\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                            std::to_string(body.size()) + "\r\n\r\n" + body);
    }

    private_cupsd cupsd;
};

TEST_F(print_to_cups, the_default_queue_alone_is_offered_and_takes_the_job)
{
    served server({}, {{"CUPS_SERVER", cupsd.socket()}});
    ASSERT_TRUE(server.started()) << server.log();
    EXPECT_EQ(printers(server), "{\"queues\":[\"tallora\"],\"preferred\":\"tallora\",\"printing\":true,"
                                "\"server_answers\":true,\"note\":\"\"}\n");

    const http_reply sent = print(server, "pages=2&seed=42", "tallora");
    ASSERT_EQ(sent.status, 200) << sent.body << server.log();
    const std::vector<printing_test::cups_job_record> jobs = cupsd.jobs();
    ASSERT_EQ(jobs.size(), 1u) << cupsd.log();
    EXPECT_EQ(sent.body, "Sent to printer tallora as job " + std::to_string(jobs.back().id) + "\n");
    EXPECT_EQ(jobs.back().title, "Tallora worksheets");
    std::string state;
    // CUPS may still be working on the job when the request has been answered, so the output is
    // read after the job has ended.
    EXPECT_TRUE(cupsd.wait_for_job(jobs.back().id, state)) << state << cupsd.log();
    EXPECT_EQ(test_support::read_file(cupsd.output("tallora")).substr(0, 5), "%PDF-");

    // Another queue of the server is not offered, and not printed to.
    const http_reply refused = print(server, "seed=42", "office");
    EXPECT_EQ(refused.status, 403);
    EXPECT_EQ(refused.body, "this server does not print to office\n");
    EXPECT_EQ(cupsd.jobs().size(), 1u);
}

TEST_F(print_to_cups, each_sheet_of_a_run_is_a_job_and_a_refusal_is_cups_own_reason)
{
    served server({"--printers", "all"}, {{"CUPS_SERVER", cupsd.socket()}});
    ASSERT_TRUE(server.started()) << server.log();
    const std::string offered = printers(server);
    for (const char* queue : {"\"tallora\"", "\"office\"", "\"closed\""})
        EXPECT_NE(offered.find(queue), std::string::npos) << offered;

    const http_reply sent = print(server, "count=3&seed=5", "office");
    ASSERT_EQ(sent.status, 200) << sent.body << server.log();
    const std::vector<printing_test::cups_job_record> jobs = cupsd.jobs();
    ASSERT_EQ(jobs.size(), 3u);
    // The reply names the first and last job, compared here with the two ends of the list, so
    // jobs() has to list them in the order they were made.
    EXPECT_EQ(sent.body, "Sent 3 sheets to printer office as jobs " + std::to_string(jobs.front().id) +
                             " to " + std::to_string(jobs.back().id) + "\n");

    const http_reply closed = print(server, "seed=5", "closed");
    // 502 and not 403: the server offers this queue, and it is CUPS that says no. The wording
    // after the colon is CUPS's, so the start alone is compared.
    EXPECT_EQ(closed.status, 502);
    EXPECT_EQ(closed.body.rfind("Cannot print to closed: ", 0), 0u) << closed.body;
}

TEST_F(print_to_cups, no_printer_with_printers_none)
{
    served server({"--printers", "none"}, {{"CUPS_SERVER", cupsd.socket()}});
    ASSERT_TRUE(server.started()) << server.log();
    // Asked once and not through printers(), which waits for server_answers to be true and would
    // use up all its tries here, where it stays false.
    EXPECT_EQ(
        exchange(server.port(), get_request("/printers.json", server.host())).body,
        "{\"queues\":[],\"preferred\":\"\",\"printing\":false,\"server_answers\":false,\"note\":\"\"}\n");
    // This cupsd is running and has the queue, so the refusal comes from the setting.
    EXPECT_EQ(print(server, "seed=5", "tallora").status, 403);
    EXPECT_TRUE(cupsd.jobs().empty());
}

} // namespace
