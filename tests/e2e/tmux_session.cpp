/*
 * Drives a program inside a private tmux server by running the tmux client once for each request
 * and parsing what it prints. The constructor starts the server and the program, a key press is
 * another client run, and wait_until polls capture, which turns one client's output into a
 * screen_image. Parsing walks the captured text with a running SGR state and stores a character
 * and a style string for each cell, the same form describe_style gives other screens, so images
 * can be compared. Each client run finds its server through the socket name fixed at construction,
 * so that name must be set before the first run.
 */
#include "tmux_session.h"

#include "io/char_width.h"
#include "io/utf8.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves this declaration to the program; run() copies the list from here.
extern char** environ;

namespace e2e {
namespace {

// A socket name no other session, test or user has.
std::string fresh_socket()
{
    // The process id separates test processes running side by side, the counter the sessions
    // within one of them. Being atomic, it gives two threads different numbers.
    static std::atomic<int> next{0};
    return "tallora-e2e-" + std::to_string(getpid()) + "-" + std::to_string(next++);
}

// The cells' look as SGR sequences leave it.
struct sgr_state {
    // Carries over from one sequence to the next, since each changes only the attributes it names.
    // Its text plays no part; parse_capture fills that in on a copy.
    cell look;

    // One sequence's parameters, "1;38;5;208" or "4:3".
    void apply(std::string_view params)
    {
        // Splitting leaves at least one field even for empty parameters, so a bare "ESC[m" yields
        // one empty field, which counts as 0 and resets the look.
        std::vector<std::string> fields;
        std::string field;
        for (char ch : params) {
            if (ch == ';') {
                fields.push_back(field);
                field.clear();
            } else {
                field += ch;
            }
        }
        fields.push_back(field);
        // A colour takes several fields, so the index can jump. With "1;38;5;208", field 0 sets
        // bold, field 1 calls extended(), which answers 3, and the loop ends. Without the jump the
        // 5 would be read as blink.
        for (std::size_t i = 0; i < fields.size(); ++i) {
            const std::string& f = fields[i];
            const int n = f.empty() ? 0 : std::atoi(f.c_str());
            // "4:0" is no underline, "4:1" to "4:5" are kinds of underline.
            const bool sub = f.find(':') != std::string::npos;
            if (n == 0)
                look = cell{};
            else if (n == 1)
                look.bold = true;
            else if (n == 3)
                look.italic = true;
            else if (n == 4)
                look.underline = !sub || f.substr(f.find(':') + 1) != "0";
            else if (n == 5)
                look.blink = true;
            else if (n == 7)
                look.reverse = true;
            else if (n == 22)
                look.bold = false;
            else if (n == 23)
                look.italic = false;
            else if (n == 24)
                look.underline = false;
            else if (n == 25)
                look.blink = false;
            else if (n == 27)
                look.reverse = false;
            else if ((n >= 30 && n <= 37) || (n >= 90 && n <= 97))
                look.fg = indexed(n >= 90 ? n - 90 + 8 : n - 30);
            else if ((n >= 40 && n <= 47) || (n >= 100 && n <= 107))
                look.bg = indexed(n >= 100 ? n - 100 + 8 : n - 40);
            else if (n == 39)
                look.fg = colour{};
            else if (n == 49)
                look.bg = colour{};
            else if (n == 38 || n == 48)
                i = extended(fields, i, n == 38 ? look.fg : look.bg);
        }
    }

    // Callers map the two SGR ranges onto one palette of 16: 31 gives 1, and the bright 91 gives
    // 91 - 90 + 8 = 9. The 256-colour form passes its number straight through.
    static colour indexed(int index)
    {
        colour c;
        c.type = colour::kind::indexed;
        c.index = static_cast<std::uint8_t>(index);
        return c;
    }

    // "38;5;n" or "38;2;r;g;b": answers the index of the last field used.
    static std::size_t extended(const std::vector<std::string>& f, std::size_t i, colour& into)
    {
        // Missing fields read as 0, so a cut-off "38;5" selects index 0 instead of reading past
        // the vector. The answered index may then lie beyond the end, which simply ends the
        // caller's loop.
        auto at = [&](std::size_t k) { return k < f.size() ? std::atoi(f[k].c_str()) : 0; };
        if (at(i + 1) == 5) {
            into = indexed(at(i + 2));
            return i + 2;
        }
        if (at(i + 1) == 2) {
            into.type = colour::kind::rgb;
            into.red = static_cast<std::uint8_t>(at(i + 2));
            into.green = static_cast<std::uint8_t>(at(i + 3));
            into.blue = static_cast<std::uint8_t>(at(i + 4));
            return i + 4;
        }
        return i + 1;
    }
};

} // namespace

// Takes the first executable match in PATH order. An empty entry means the current directory, as
// in a shell, and an unset PATH falls back to the two usual directories.
std::optional<std::string> find_tmux()
{
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        const std::string candidate = (dir.empty() ? "." : dir) + "/tmux";
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return std::nullopt;
}

// Bytes are consumed from the front: a newline moves to the next row, an escape sequence changes
// the look or is dropped, and anything else is one character placed at the current cell. The look
// is not reset at a newline, so a colour set on one row still holds on the next until a sequence
// changes it.
screen_image parse_capture(std::string_view captured, int rows, int cols)
{
    screen_image out;
    out.rows = rows;
    out.cols = cols;
    // Cells the capture never reaches, after a short line or below the last one, stay blanks in
    // the default look.
    out.chars.assign(static_cast<std::size_t>(rows * cols), " ");
    cell blank;
    blank.text = " ";
    const std::string plain = describe_style(blank);
    out.styles.assign(static_cast<std::size_t>(rows * cols), plain);
    sgr_state sgr;
    int row = 0;
    int col = 0;
    while (!captured.empty() && row < rows) {
        const char ch = captured.front();
        if (ch == '\n') {
            captured.remove_prefix(1);
            ++row;
            col = 0;
            continue;
        }
        if (ch == '\x1b') {
            // CSI: parameters up to a final byte; SGR ('m') is the one that
            // changes cells.
            if (captured.size() > 1 && captured[1] == '[') {
                // Parameters start after "ESC[". A sequence without a final byte swallows the rest
                // of the input, and the min keeps the removal within it.
                std::size_t end = 2;
                while (end < captured.size() && (captured[end] < 0x40 || captured[end] > 0x7E))
                    ++end;
                if (end < captured.size() && captured[end] == 'm')
                    sgr.apply(captured.substr(2, end - 2));
                captured.remove_prefix(std::min(end + 1, captured.size()));
            } else {
                captured.remove_prefix(std::min<std::size_t>(2, captured.size()));
            }
            continue;
        }
        const io::utf8_char c = io::first_utf8_char(captured);
        const std::string text(captured.substr(0, c.length));
        captured.remove_prefix(c.length);
        const int width = io::columns_of(io::width_of(c));
        // A character that would cross the right edge is dropped. With 80 columns, a wide one at
        // column 79 would need 81. This also keeps the write to the second cell below within the
        // same row.
        if (col + width > cols)
            continue;
        const std::size_t at = static_cast<std::size_t>(row * cols + col);
        cell shown = sgr.look;
        shown.text = text;
        out.chars[at] = text;
        out.styles[at] = describe_style(shown);
        if (width == 2) {
            out.chars[at + 1] = "";
            out.styles[at + 1] = out.styles[at];
        }
        col += width;
    }
    return out;
}

tmux_session::tmux_session(const std::string& tmux, const session_options& options)
    : tmux_(tmux), socket_(fresh_socket()), rows_(options.rows), cols_(options.cols)
{
    // env -i: the program sees only the environment given here, whatever
    // the server has.
    std::vector<std::string> args = {
        "new-session",         "-d", "-s",  "tallora", "-x", std::to_string(cols_), "-y",
        std::to_string(rows_), "--", "env", "-i"};
    // These follow "env -i" as NAME=value words and must precede the program's own words, because
    // env takes the first word without "=" as the command.
    for (const auto& [name, value] : child_environment(options))
        args.push_back(name + "=" + value);
    args.insert(args.end(), options.argv.begin(), options.argv.end());
    int status = -1;
    // Holds whatever tmux printed, so it explains a failure only when started_ is false.
    error_ = run(args, &status);
    started_ = status == 0;
    if (started_) {
        // -L gives only a name; the server knows the full path. It is asked now because the
        // destructor needs the path after the server is gone.
        socket_path_ = run({"display-message", "-p", "#{socket_path}"});
        if (!socket_path_.empty() && socket_path_.back() == '\n')
            socket_path_.pop_back();
    }
}

tmux_session::~tmux_session()
{
    run({"kill-server"});
    // The server leaves its socket behind.
    if (!socket_path_.empty())
        unlink(socket_path_.c_str());
}

void tmux_session::send_key(const std::string& name) { run({"send-keys", "-t", "tallora", name}); }

screen_image tmux_session::capture() const
{
    // The cursor first, then the screen, in one command list, so that both
    // are read between the same two writes of the program.
    int status = -1;
    // The lone ";" argument separates the two tmux commands. The first output line is then the
    // cursor as "row column", and everything after it is the screen, with -e keeping the SGR
    // sequences and -N the trailing spaces.
    const std::string out = run({"display-message", "-p", "-t", "tallora", "#{cursor_y} #{cursor_x}", ";",
                                 "capture-pane", "-p", "-e", "-N", "-t", "tallora"},
                                &status);
    const std::size_t first_line = out.find('\n');
    // An image without cells marks the failure; wait_until relies on this.
    if (status != 0 || first_line == std::string::npos)
        return {};
    screen_image image = parse_capture(std::string_view(out).substr(first_line + 1), rows_, cols_);
    std::sscanf(out.c_str(), "%d %d", &image.cursor.row, &image.cursor.col);
    return image;
}

bool tmux_session::wait_until(const std::function<bool(const screen_image&)>& done,
                              std::chrono::milliseconds timeout, std::string_view what) const
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const screen_image image = capture();
        // A failed capture has no cells to index, so `done` is not called on it and polling goes
        // on until the deadline.
        if (!image.chars.empty() && done(image))
            return true;
        // Checked after the capture, so even a zero timeout looks at the screen once, and the
        // printed image is the one that was last tested.
        if (std::chrono::steady_clock::now() >= deadline) {
            std::fprintf(stderr, "timed out in tmux waiting for: %.*s\n%s", static_cast<int>(what.size()),
                         what.data(), image.dump().c_str());
            return false;
        }
        // A capture is a round trip to the server; the pause only keeps
        // the poll from taking a core the program needs.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Runs tmux on this session's socket, without a configuration file, and
// answers what it wrote (standard error too, for the reason of a failure).
std::string tmux_session::run(const std::vector<std::string>& args, int* status) const
{
    std::vector<std::string> full = {tmux_, "-L", socket_, "-f", "/dev/null"};
    full.insert(full.end(), args.begin(), args.end());
    // The pointers refer to the strings in `full`, which must not change or go away before the
    // spawn.
    std::vector<char*> argv;
    for (std::string& a : full)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    // Not TMUX: a test run inside tmux must not reach the user's server.
    std::vector<char*> envp;
    for (char** e = environ; *e != nullptr; ++e)
        if (std::strncmp(*e, "TMUX=", 5) != 0)
            envp.push_back(*e);
    envp.push_back(nullptr);

    int pipe_fds[2];
    // Close-on-exec keeps the original pipe ends out of the child; the copies made onto 1 and 2
    // below stay open.
    if (pipe2(pipe_fds, O_CLOEXEC) != 0)
        return std::strerror(errno);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 2);
    pid_t pid = -1;
    // posix_spawn returns the error number itself. On this path *status is left untouched, which
    // is why callers start it at -1.
    const int spawned = posix_spawn(&pid, tmux_.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write end must go before reading, or the read below would never see end of
    // file.
    close(pipe_fds[1]);
    std::string out;
    if (spawned != 0) {
        close(pipe_fds[0]);
        return tmux_ + ": " + std::strerror(spawned);
    }
    char buf[8192];
    // Reading comes before waitpid: a client with more output than the pipe holds would otherwise
    // block on writing while this process waits for it to end.
    for (;;) {
        const ssize_t n = read(pipe_fds[0], buf, sizeof buf);
        if (n > 0)
            out.append(buf, static_cast<std::size_t>(n));
        else if (n < 0 && errno == EINTR)
            continue;
        else
            break;
    }
    close(pipe_fds[0]);
    int st = 0;
    while (waitpid(pid, &st, 0) < 0 && errno == EINTR) {}
    // A client killed by a signal counts as -1, so a caller's test for 0 treats it as a failure.
    if (status != nullptr)
        *status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return out;
}

} // namespace e2e
