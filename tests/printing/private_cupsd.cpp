/*
 * Runs a real cupsd as a child process out of a fresh temporary directory and questions it over a
 * Unix socket there. start() writes the configuration, forks, and polls until the requested queues
 * are known; the query methods then open a connection of their own for each question, so no HTTP
 * state outlives a call. What they share is the directory, the socket path and the child's pid,
 * where -1 means there is no child to signal or reap. stop() ends the child before it deletes the
 * directory, and the destructor calls it, so a start() that failed half-way is cleaned up too.
 */
#include "private_cupsd.h"

#include "printing_test_support.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <thread>

#include <cups/cups.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace printing_test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Bounds on waiting for a scheduler that is slow on a loaded machine.
constexpr auto start_limit = 30s;
constexpr auto job_limit = 60s;
constexpr auto stop_limit = 10s;
constexpr auto poll_interval = 20ms;

// A PPD whose only filter copies the PDF unchanged to the device. (A queue
// without filters would finish its jobs without writing anything.)
constexpr const char* pass_through_ppd = R"ppd(*PPD-Adobe: "4.3"
*FormatVersion: "4.3"
*FileVersion: "1.0"
*LanguageVersion: English
*LanguageEncoding: ISOLatin1
*PCFileName: "TALLORA.PPD"
*Manufacturer: "Tallora tests"
*Product: "(PDF file)"
*ModelName: "PDF file"
*ShortNickName: "PDF file"
*NickName: "PDF file"
*cupsFilter2: "application/pdf application/vnd.cups-pdf 0 gziptoany"
*OpenUI *PageSize/Page Size: PickOne
*DefaultPageSize: A4
*PageSize A4/A4: ""
*PageSize Letter/Letter: ""
*CloseUI: *PageSize
*DefaultImageableArea: A4
*ImageableArea A4/A4: "0 0 595 842"
*ImageableArea Letter/Letter: "0 0 612 792"
*DefaultPaperDimension: A4
*PaperDimension A4/A4: "595 842"
*PaperDimension Letter/Letter: "612 792"
)ppd";

// unique_ptr skips its deleter for null, so a connection that failed never reaches httpClose.
struct close_http {
    void operator()(http_t* http) const { httpClose(http); }
};
using http_connection = std::unique_ptr<http_t, close_http>;

http_connection connect_to(const std::string& socket)
{
    // A host that begins with a slash is taken as a socket path, so the port is 0. The call blocks
    // for at most 5000 ms while connecting and gives null on failure.
    return http_connection(
        httpConnect2(socket.c_str(), 0, nullptr, AF_LOCAL, HTTP_ENCRYPTION_NEVER, 1, 5000, nullptr));
}

bool knows_queue(http_t* http, const std::string& name)
{
    cups_dest_t* dest = cupsGetNamedDest(http, name.c_str(), nullptr);
    // After this only the pointer's nullness is looked at, never the freed destination.
    cupsFreeDests(dest != nullptr ? 1 : 0, dest);
    return dest != nullptr;
}

const char* state_name(ipp_jstate_t state)
{
    switch (state) {
    case IPP_JSTATE_PENDING: return "pending";
    case IPP_JSTATE_HELD: return "held";
    case IPP_JSTATE_PROCESSING: return "processing";
    case IPP_JSTATE_STOPPED: return "stopped";
    case IPP_JSTATE_CANCELED: return "canceled";
    case IPP_JSTATE_ABORTED: return "aborted";
    case IPP_JSTATE_COMPLETED: return "completed";
    }
    return "unknown";
}

} // namespace

std::string private_cupsd::binary()
{
    for (const char* path : {"/usr/sbin/cupsd", "/usr/local/sbin/cupsd"})
        if (::access(path, X_OK) == 0)
            return path;
    return {};
}

private_cupsd::~private_cupsd() { stop(); }

bool private_cupsd::start(const std::vector<cups_queue>& queues, std::string& error)
{
    // Under /tmp, as a Unix socket path must stay short.
    char pattern[] = "/tmp/tallora-cupsd-XXXXXX";
    // mkdtemp fills in the X's in place, so the pattern must be a writable array. It creates the
    // directory with mode 0700, which is why the mode is widened below.
    if (mkdtemp(pattern) == nullptr) {
        error = std::string("mkdtemp: ") + std::strerror(errno);
        return false;
    }
    directory_ = pattern;
    socket_ = directory_ + "/cups.sock";
    // cupsd runs its filters as user lp, which must reach the spool below.
    ::chmod(directory_.c_str(), 0755);
    const std::string conf = directory_ + "/conf";
    // log must exist before the fork: the child opens log/cupsd.out there and would not create the
    // parent directory.
    for (const char* sub : {"conf", "conf/ppd", "spool", "cache", "state", "tmp", "log"})
        fs::create_directories(directory_ + "/" + sub);

    // The socket is the only listener, and every operation is allowed without a login because the
    // requests below carry no credentials.
    write_file(conf + "/cupsd.conf", "Listen " + socket_ + "\n" +
                                         "LogLevel debug\n"
                                         "Browsing No\n"
                                         "BrowseLocalProtocols none\n"
                                         "DefaultShared No\n"
                                         "WebInterface No\n"
                                         "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                                         "<Policy default>\n  <Limit All>\n    Order allow,deny\n"
                                         "    Allow all\n  </Limit>\n</Policy>\n");
    // Each path is redirected so that nothing touches the system scheduler's files and stop() can
    // remove everything at once. FileDevice must be on, as cupsd otherwise refuses the file:
    // devices of the queues.
    write_file(conf + "/cups-files.conf",
               "ServerRoot " + conf + "\n" + "RequestRoot " + directory_ + "/spool\n" + "CacheDir " +
                   directory_ + "/cache\n" + "StateDir " + directory_ + "/state\n" + "TempDir " + directory_ +
                   "/tmp\n" + "AccessLog " + directory_ + "/log/access_log\n" + "ErrorLog " + directory_ +
                   "/log/error_log\n" + "PageLog " + directory_ + "/log/page_log\n" + "Printcap " +
                   directory_ + "/printcap\n" + "FileDevice Yes\n");
    std::string printers;
    for (const cups_queue& queue : queues) {
        const char* tag = queue.is_default ? "DefaultPrinter" : "Printer";
        printers += std::string("<") + tag + " " + queue.name + ">\n" + "DeviceURI file://" +
                    output(queue.name) + "\n" + "State Idle\n" + "Accepting " +
                    (queue.accepting ? "Yes" : "No") + "\n" + "</" + tag + ">\n";
        write_file(conf + "/ppd/" + queue.name + ".ppd", pass_through_ppd);
    }
    write_file(conf + "/printers.conf", printers);

    const std::string program = binary();
    const std::string conf_file = conf + "/cupsd.conf";
    const std::string files_file = conf + "/cups-files.conf";
    const std::string output_file = directory_ + "/log/cupsd.out";
    // -f keeps cupsd in the foreground, so pid_ is the scheduler itself and not a parent that
    // exits at once. The argument strings are built before the fork, which leaves the child little
    // to do before execv.
    const char* argv[] = {"cupsd", "-f", "-c", conf_file.c_str(), "-s", files_file.c_str(), nullptr};
    pid_ = fork();
    if (pid_ < 0) {
        error = std::string("fork: ") + std::strerror(errno);
        return false;
    }
    if (pid_ == 0) {
        const int out = ::open(output_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(out, STDOUT_FILENO);
        ::dup2(out, STDERR_FILENO);
        ::execv(program.c_str(), const_cast<char* const*>(argv));
        // Reached only when execv fails. _exit skips the exit handlers and stdio buffers inherited
        // from the test process; the parent then reports the raw status 32512, which is 127 * 256.
        _exit(127);
    }

    // Ready once the socket answers and every queue is known.
    const auto deadline = std::chrono::steady_clock::now() + start_limit;
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        // With WNOHANG the result is 0 while cupsd runs. Once it is reaped the pid may be reused,
        // so it is forgotten before anything could signal it.
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            error = "cupsd ended at start-up (status " + std::to_string(status) + ")\n" + log();
            return false;
        }
        if (fs::exists(socket_)) {
            const http_connection http = connect_to(socket_);
            // The && below keeps a null connection away from CUPS, which would take it to mean the
            // default server. With no queues asked for, a connection is enough.
            bool ready = http != nullptr;
            for (const cups_queue& queue : queues)
                ready = ready && knows_queue(http.get(), queue.name);
            if (ready)
                return true;
        }
        std::this_thread::sleep_for(poll_interval);
    }
    // The child may still be running here; pid_ is kept so that stop() can end it.
    error = "cupsd did not answer on " + socket_ + "\n" + log();
    return false;
}

void private_cupsd::silence(bool silent) const
{
    // Without this guard a pid of -1 would signal every process the caller may signal.
    if (pid_ > 0)
        ::kill(pid_, silent ? SIGSTOP : SIGCONT);
}

void private_cupsd::stop()
{
    // SIGCONT goes first because a cupsd stopped by silence() would not act on SIGTERM until it is
    // continued.
    if (pid_ > 0) {
        ::kill(pid_, SIGCONT);
        ::kill(pid_, SIGTERM);
        const auto deadline = std::chrono::steady_clock::now() + stop_limit;
        while (waitpid(pid_, nullptr, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                ::kill(pid_, SIGKILL);
                // SIGKILL cannot be ignored, so this wait may block; it reaps the child.
                waitpid(pid_, nullptr, 0);
                break;
            }
            std::this_thread::sleep_for(poll_interval);
        }
        pid_ = -1;
    }
    // The error_code overload does not throw on a failed removal, which matters in a destructor.
    // Clearing the name makes a second stop() do nothing.
    if (!directory_.empty()) {
        std::error_code ignored;
        fs::remove_all(directory_, ignored);
        directory_.clear();
    }
}

std::string private_cupsd::log() const
{
    std::string text = read_file(directory_ + "/log/cupsd.out") + read_file(directory_ + "/log/error_log");
    constexpr std::size_t tail = 4000;
    // The error log comes last and so wins the space: with 1000 bytes of output and 5000 of error
    // log, the result is the log's last 4000 bytes.
    return text.size() > tail ? text.substr(text.size() - tail) : text;
}

std::vector<cups_job_record> private_cupsd::jobs() const
{
    std::vector<cups_job_record> records;
    const http_connection http = connect_to(socket_);
    cups_job_t* jobs = nullptr;
    // A null name asks for all queues, 0 for all users' jobs, and the last argument includes
    // finished ones.
    const int count = cupsGetJobs2(http.get(), &jobs, nullptr, 0, CUPS_WHICHJOBS_ALL);
    // The strings are copied because cupsFreeJobs releases them, and null becomes "" since a
    // std::string cannot be built from null.
    for (int i = 0; i < count; ++i)
        records.push_back({jobs[i].id, jobs[i].title != nullptr ? jobs[i].title : "",
                           jobs[i].format != nullptr ? jobs[i].format : ""});
    cupsFreeJobs(count, jobs);
    std::sort(records.begin(), records.end(),
              [](const cups_job_record& a, const cups_job_record& b) { return a.id < b.id; });
    return records;
}

std::string private_cupsd::job_attribute(int id, const char* name) const
{
    const http_connection http = connect_to(socket_);
    ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
    char uri[HTTP_MAX_URI];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0, "/jobs/%d", id);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, name);
    // cupsDoRequest frees the request, so only the response is left to delete.
    ipp_t* response = cupsDoRequest(http.get(), request, "/");
    ipp_attribute_t* attribute = ippFindAttribute(response, name, IPP_TAG_ZERO);
    // Only the first value is read, and one that is not a string, such as an integer, gives null
    // and so an empty text.
    const char* value = attribute != nullptr ? ippGetString(attribute, 0, nullptr) : nullptr;
    std::string text = value != nullptr ? value : "";
    ippDelete(response);
    return text;
}

bool private_cupsd::wait_for_job(int id, std::string& state) const
{
    const auto deadline = std::chrono::steady_clock::now() + job_limit;
    // An unknown job is no error: the loop goes on asking, and this text stays if the job never
    // shows up.
    state = "not found";
    while (std::chrono::steady_clock::now() < deadline) {
        const http_connection http = connect_to(socket_);
        cups_job_t* jobs = nullptr;
        const int count = cupsGetJobs2(http.get(), &jobs, nullptr, 0, CUPS_WHICHJOBS_ALL);
        ipp_jstate_t current = IPP_JSTATE_PENDING;
        bool found = false;
        for (int i = 0; i < count; ++i) {
            if (jobs[i].id == id) {
                current = jobs[i].state;
                found = true;
            }
        }
        cupsFreeJobs(count, jobs);
        if (found) {
            state = state_name(current);
            // The IPP states are ordered numbers: canceled 7, aborted 8 and completed 9 are final,
            // while pending 3 to stopped 6 can still change.
            if (current >= IPP_JSTATE_CANCELED)
                return current == IPP_JSTATE_COMPLETED;
        }
        std::this_thread::sleep_for(poll_interval);
    }
    // Keeps the last state seen, as in "processing when the wait ran out".
    state += " when the wait ran out";
    return false;
}

} // namespace printing_test
