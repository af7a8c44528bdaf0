/*
 * Runs the program under test in a child process and returns its exit status with what it wrote to
 * standard output and standard error. The argument and environment strings are built before the
 * fork; the child then sets up its descriptors, directory, limits and identity and execs. The
 * parent reads both pipes to their end before it waits for the child.
 */
#include "run_program.h"

#include "test_support/files.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <stdexcept>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace cli_test {
namespace {

// A home of the program's own, so that fontconfig's cache stays out of the
// directories whose files the tests count; nobody may write it too.
const std::string& home()
{
    // Static, so later runs in the same test process share one home.
    static const test_support::temp_dir dir;
    chmod(dir.path().c_str(), 01777);
    return dir.path();
}

std::map<std::string, std::string> environment(const run_request& request)
{
    std::map<std::string, std::string> env{
        {"PATH", "/usr/local/bin:/usr/bin:/bin"},
        {"HOME", home()},
        {"LANG", "C.UTF-8"},
        {"TZ", "UTC"},
        {"CUPS_SERVER", "/nonexistent/tallora-test/cups.sock"},
    };
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
        if (const char* value = std::getenv(name))
            env[name] = value;
    // The request comes last, so its values replace the defaults above.
    for (const auto& [name, value] : request.env)
        env[name] = value;
    return env;
}

// Strings as execve wants them; they must outlive the call.
std::vector<char*> pointers(std::vector<std::string>& strings)
{
    // The pointers lead into the strings' own buffers, so the vector must not be changed while
    // they are in use.
    std::vector<char*> out;
    for (std::string& s : strings)
        out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

// Setup failures reach the caller as exit statuses: 125 for the directory, 126 for the change of
// user, 127 for the exec.
[[noreturn]] void child(const run_request& request, char* const* argv, char* const* envp, int out_pipe,
                        int err_pipe)
{
    // No controlling terminal, standard input at its end.
    setsid();
    const int null_in = open("/dev/null", O_RDONLY);
    dup2(null_in, 0);
    if (request.close_stdout)
        close(1);
    else
        dup2(request.stdout_fd >= 0 ? request.stdout_fd : out_pipe, 1);
    dup2(err_pipe, 2);
    if (chdir(request.cwd.c_str()) != 0)
        _exit(125);
    if (request.file_size_limit >= 0) {
        const rlimit limit{static_cast<rlim_t>(request.file_size_limit),
                           static_cast<rlim_t>(request.file_size_limit)};
        setrlimit(RLIMIT_FSIZE, &limit);
        // Past the limit a write fails with EFBIG instead of ending the program.
        signal(SIGXFSZ, SIG_IGN);
    }
    // Groups go first and the user last, since after setuid the process may no longer change its
    // groups. Without root the flag has no effect.
    if (request.as_nobody && getuid() == 0 &&
        (setgroups(0, nullptr) != 0 || setgid(nobody_id) != 0 || setuid(nobody_id) != 0))
        _exit(126);
    execve(TALLORA_BINARY, argv, envp);
    _exit(127);
}

} // namespace

run_result run_tallora(const run_request& request)
{
    int out[2];
    int err[2];
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe");
    std::vector<std::string> env_strings;
    for (const auto& [name, value] : environment(request))
        env_strings.push_back(name + "=" + value);
    std::vector<std::string> arg_strings{TALLORA_BINARY};
    arg_strings.insert(arg_strings.end(), request.args.begin(), request.args.end());
    const std::vector<char*> envp = pointers(env_strings);
    const std::vector<char*> argv = pointers(arg_strings);

    const pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork");
    if (pid == 0)
        child(request, argv.data(), envp.data(), out[1], err[1]);
    // While the parent held a write end, its reads would never meet the end of the pipe.
    close(out[1]);
    close(err[1]);

    run_result result;
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* into[2] = {&result.out, &result.err};
    int open_pipes = 2;
    // Both pipes are drained together: a child blocked on one full pipe would never finish the
    // other.
    while (open_pipes > 0) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;
            char buffer[65536];
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                into[i]->append(buffer, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                close(fds[i].fd);
                // poll skips a negative descriptor.
                fds[i].fd = -1;
                --open_pipes;
            }
        }
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    // A death by signal gives 128 plus its number, so signal 11 reads as 139.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

std::vector<std::string> words(const std::string& line)
{
    // Quotes mean nothing here, and repeated blanks give no empty words: "a  b" skips the empty
    // stretch at 2 and yields "a" and "b".
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start <= line.size()) {
        const std::size_t blank = line.find(' ', start);
        const std::size_t end = blank == std::string::npos ? line.size() : blank;
        if (end > start)
            out.push_back(line.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

} // namespace cli_test
