/*
 * Runs a program on a pseudo-terminal and feeds what it writes to libvterm, which keeps the screen
 * that the tests query. Output goes through drain() into both the raw log and the emulator; keys,
 * and the emulator's own replies, go back through write_all(). There is no background thread: the
 * child's output and its end are noticed only while a call here drains or reaps, chiefly in the
 * loops of wait_until and pump_for. status_ holds the raw wait status once the child is reaped,
 * and eof_ says that the pty has nothing more to give; a wait gives up early only when both are
 * set.
 */
#include "terminal_session.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace e2e {
namespace {

// The lead byte tells the length and each further byte carries six bits: U+2554 becomes E2 95 94.
void append_utf8(std::string& out, std::uint32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | c >> 6);
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | c >> 12);
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | c >> 18);
        out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

colour to_colour(const VTermColor& c)
{
    colour out;
    // The default flags come first because libvterm sets them on top of an ordinary indexed or RGB
    // value, which would otherwise be reported as a chosen colour.
    if (VTERM_COLOR_IS_DEFAULT_FG(&c) || VTERM_COLOR_IS_DEFAULT_BG(&c)) {
        out.type = colour::kind::default_colour;
    } else if (VTERM_COLOR_IS_INDEXED(&c)) {
        out.type = colour::kind::indexed;
        out.index = c.indexed.idx;
    } else {
        out.type = colour::kind::rgb;
        out.red = c.rgb.red;
        out.green = c.rgb.green;
        out.blue = c.rgb.blue;
    }
    return out;
}

std::string describe_colour(const colour& c)
{
    switch (c.type) {
    case colour::kind::default_colour: return "default";
    case colour::kind::indexed: return "idx" + std::to_string(c.index);
    case colour::kind::rgb: break;
    }
    char buf[16];
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x", c.red, c.green, c.blue);
    return buf;
}

// ANSI and PC number the eight base colours differently: blue and red, and
// cyan and yellow, trade places.
int ansi_to_pc(int ansi)
{
    // Bit 3, the bright half, is kept as it is: ANSI 1 becomes 4, and 9 becomes 12.
    static constexpr int base[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    return base[ansi & 7] | (ansi & 8);
}

// Three columns and a blank line up with the four blanks before the frame's top edge in dump().
// The size test keeps the unsigned subtraction from wrapping for longer numbers.
std::string row_label(int row)
{
    std::string n = std::to_string(row);
    return std::string(n.size() < 3 ? 3 - n.size() : 0, ' ') + n + ' ';
}

} // namespace

// Only the environment a user's terminal would hand over, so results don't
// depend on the shell that runs the tests; the sanitizer settings pass
// through so that a sanitized build reports the same way in the child.
std::map<std::string, std::string> child_environment(const session_options& o)
{
    std::map<std::string, std::string> env{
        {"TERM", o.term},
        {"LANG", "C.UTF-8"},
        {"LC_ALL", "C.UTF-8"},
        {"SHELL", o.shell},
        {"PATH", "/usr/local/bin:/usr/bin:/bin"},
        {"HOME", "/tmp"},
        {"TZ", "UTC"},
    };
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
        // A variable that is unset here stays unset in the child, rather than becoming empty.
        if (const char* value = std::getenv(name))
            env[name] = value;
    }
    // Comes last, so a test's own setting replaces any of the values above.
    for (const auto& [name, value] : o.env)
        env[name] = value;
    return env;
}

// Turns a cell's look into one comparable string, such as "fg idx7 bg idx4 bold".
std::string describe_style(const cell& c)
{
    // A blank shows only its background, unless underlined or reversed:
    // terminals keep a foreground for erased cells or not, unseen.
    if (c.text == " " && !c.underline && !c.reverse)
        return "bg " + describe_colour(c.bg);
    std::string out = "fg " + describe_colour(c.fg) + " bg " + describe_colour(c.bg);
    const std::pair<bool, const char*> flags[] = {
        {c.bold, " bold"},     {c.underline, " underline"}, {c.reverse, " reverse"},
        {c.italic, " italic"}, {c.blink, " blink"},
    };
    for (const auto& [on, name] : flags)
        if (on)
            out += name;
    return out;
}

const std::string& screen_image::char_at(int row, int col) const
{
    // Cells lie row by row: with 80 columns, row 2, column 5 is element 165. `col` must lie within
    // the row, since at() checks against the whole grid.
    return chars.at(static_cast<std::size_t>(row * cols + col));
}

const std::string& screen_image::style_at(int row, int col) const
{
    return styles.at(static_cast<std::size_t>(row * cols + col));
}

// `length` counts cells, not bytes. Cells outside the image add nothing, so the result may be
// shorter than asked.
std::string screen_image::text(int row, int col, int length) const
{
    std::string out;
    for (int c = col; c < col + length; ++c)
        out += row >= 0 && row < rows && c >= 0 && c < cols ? char_at(row, c) : std::string();
    return out;
}

std::string screen_image::row_text(int row) const { return text(row, 0, cols); }

std::string screen_image::dump() const
{
    std::ostringstream out;
    out << "screen " << rows << "x" << cols << ", cursor " << cursor.row << "," << cursor.col << "\n";
    out << "    +" << std::string(static_cast<std::size_t>(cols), '-') << "+\n";
    for (int r = 0; r < rows; ++r)
        out << row_label(r) << '|' << row_text(r) << "|\n";
    out << "    +" << std::string(static_cast<std::size_t>(cols), '-') << "+\n";
    return out.str();
}

// Sets up the emulator first, then starts the child on a pty of the same size. libvterm keeps
// `this` and the address of callbacks_, so the object must stay where it is while vt_ lives.
terminal_session::terminal_session(session_options options) : rows_(options.rows), cols_(options.cols)
{
    vt_ = vterm_new(rows_, cols_);
    vterm_set_utf8(vt_, 1);
    vterm_output_set_callback(vt_, &terminal_session::on_output_cb, this);
    screen_ = vterm_obtain_screen(vt_);
    callbacks_.settermprop = &terminal_session::on_termprop_cb;
    callbacks_.damage = &terminal_session::on_damage_cb;
    vterm_screen_set_callbacks(screen_, &callbacks_, this);
    vterm_screen_enable_altscreen(screen_, 1);
    vterm_screen_set_damage_merge(screen_, VTERM_DAMAGE_SCREEN);
    // Follows the installing of the callbacks, so that the cursor properties the reset sets reach
    // on_termprop_cb.
    vterm_screen_reset(screen_, 1);

    std::vector<std::string> env_strings;
    for (const auto& [name, value] : child_environment(options))
        env_strings.push_back(name + "=" + value);
    // The pointers lead into env_strings, so they are taken once that vector is complete; growing
    // it further could move the strings.
    std::vector<char*> envp;
    for (auto& s : env_strings)
        envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<char*> argv;
    for (auto& s : options.argv)
        argv.push_back(s.data());
    argv.push_back(nullptr);

    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows_);
    size.ws_col = static_cast<unsigned short>(cols_);
    pid_ = forkpty(&master_, nullptr, nullptr, &size);
    // A failed fork is made to look like a child that ended with 127, the code a failed exec gives
    // below. Waits then end at once instead of running into their timeout.
    if (pid_ < 0) {
        std::perror("forkpty");
        eof_ = true;
        status_ = W_EXITCODE(127, 0);
        return;
    }
    if (pid_ == 0) {
        // A blocked or ignored signal stays so across exec. Resetting both keeps the child from
        // inheriting what the test runner had set.
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        for (int sig : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGPIPE, SIGWINCH, SIGCHLD})
            std::signal(sig, SIG_DFL);
        if (!argv.empty() && argv[0] != nullptr)
            execve(argv[0], argv.data(), envp.data());
        // Reached only when nothing could be executed. The child's stderr is the pty, so the
        // message appears on the emulated screen and in dump().
        std::fprintf(stderr, "cannot run %s: %s\r\n", argv[0] != nullptr ? argv[0] : "(nothing)",
                     std::strerror(errno));
        // Unlike exit(), runs no exit handlers and flushes no buffers copied from the test
        // process.
        _exit(127);
    }
    // Lets drain() read until EAGAIN instead of blocking on a quiet child.
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    // A program started later must not inherit the master: a copy held there would keep the
    // terminal open after hang_up() closes this one.
    fcntl(master_, F_SETFD, FD_CLOEXEC);
    // Becomes readable when the child ends, so one poll can wait for output and for the end. It is
    // -1 where the kernel lacks the call; wait_for_activity allows for that.
    pidfd_ = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
}

terminal_session::~terminal_session()
{
    // Once reaped, the pid may belong to another process, so a child with a known status is not
    // signalled.
    if (pid_ > 0 && !status_) {
        // The child leads its own session, so its group holds any shell it
        // started as well.
        kill(-pid_, SIGKILL);
        // Covers a child that has not yet become leader of its own group, when the group kill
        // finds nobody.
        kill(pid_, SIGKILL);
        int st = 0;
        // Collects the killed child so that it doesn't stay behind as a zombie.
        waitpid(pid_, &st, 0);
    }
    if (pidfd_ >= 0)
        close(pidfd_);
    if (master_ >= 0)
        close(master_);
    vterm_free(vt_);
}

// libvterm calls this with the bytes for an encoded key and with its answers to the program's
// queries; both belong on the child's input.
void terminal_session::on_output_cb(const char* bytes, std::size_t len, void* user)
{
    static_cast<terminal_session*>(user)->write_all(bytes, len);
}

int terminal_session::on_termprop_cb(VTermProp prop, VTermValue* value, void* user)
{
    auto* self = static_cast<terminal_session*>(user);
    if (prop == VTERM_PROP_CURSORVISIBLE)
        self->cursor_visible_ = value->boolean != 0;
    else if (prop == VTERM_PROP_ALTSCREEN)
        self->alt_screen_ = value->boolean != 0;
    else if (prop == VTERM_PROP_CURSORBLINK)
        self->cursor_blink_ = value->boolean != 0;
    // Tells libvterm that the change is accepted, for the properties not tracked here as well.
    return 1;
}

// The end row and column of the rectangle are exclusive. With a watcher set this runs while
// libvterm is still working through its input, so the watcher sees states that later bytes of the
// same read overwrite.
int terminal_session::on_damage_cb(VTermRect rect, void* user)
{
    auto* self = static_cast<terminal_session*>(user);
    if (self->cell_watcher_) {
        for (int row = rect.start_row; row < rect.end_row; ++row)
            for (int col = rect.start_col; col < rect.end_col; ++col)
                self->cell_watcher_(*self, position{row, col});
    }
    return 1;
}

void terminal_session::watch_cells(std::function<void(const terminal_session&, position)> watcher)
{
    // An empty function ends the watching and brings back the merged damage.
    cell_watcher_ = std::move(watcher);
    // Cell by cell, as each changes, rather than merged into one rectangle
    // per read.
    vterm_screen_set_damage_merge(screen_, cell_watcher_ ? VTERM_DAMAGE_CELL : VTERM_DAMAGE_SCREEN);
}

// Bypasses the pty: the child doesn't see these bytes and output_ doesn't record them.
void terminal_session::print(std::string_view bytes)
{
    vterm_input_write(vt_, bytes.data(), bytes.size());
    vterm_screen_flush_damage(screen_);
}

// A write may take part of the bytes, so the rest is offered again: if 4 of 10 go, the next round
// starts at the fifth. After hang_up() master_ is -1 and the bytes are dropped.
void terminal_session::write_all(const char* bytes, std::size_t len)
{
    while (len > 0 && master_ >= 0) {
        ssize_t n = write(master_, bytes, len);
        if (n > 0) {
            bytes += n;
            len -= static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EAGAIN) {
            // The child isn't reading; keep its output flowing meanwhile so
            // neither side blocks on a full buffer.
            pollfd p{master_, POLLOUT, 0};
            // Waits at most 100 ms for room, so that the child's output is read even while it
            // takes no input.
            poll(&p, 1, 100);
            drain();
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            return; // the child has gone; its keys go nowhere
        }
    }
}

// Sends the bytes as they are, where press() and type() let libvterm encode the key.
void terminal_session::send(std::string_view bytes) { write_all(bytes.data(), bytes.size()); }

// The encoding depends on modes the program has set: Up is ESC [ A, or ESC O A with application
// cursor keys. The bytes reach the child through on_output_cb.
void terminal_session::press(VTermKey key, VTermModifier mod) { vterm_keyboard_key(vt_, key, mod); }

void terminal_session::type(char32_t ch, VTermModifier mod)
{
    vterm_keyboard_unichar(vt_, static_cast<std::uint32_t>(ch), mod);
}

// Reads everything the pty has ready. Returns whether anything came.
bool terminal_session::drain()
{
    bool any = false;
    char buf[65536];
    while (!eof_) {
        ssize_t n = read(master_, buf, sizeof buf);
        if (n > 0) {
            any = true;
            bytes_received_ += static_cast<std::size_t>(n);
            output_.append(buf, static_cast<std::size_t>(n));
            // A read may end inside an escape sequence; libvterm keeps the unfinished part for the
            // next call.
            vterm_input_write(vt_, buf, static_cast<std::size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && errno == EAGAIN) {
            break;
        } else {
            eof_ = true; // EIO: no process has the terminal open any more
        }
    }
    // Merged damage is held back until flushed, so it is delivered once the whole batch is in.
    if (any)
        vterm_screen_flush_damage(screen_);
    return any;
}

// Doesn't block: waitpid gives 0 while the child runs. A status is stored once, as a reaped child
// can't be waited for again.
void terminal_session::reap()
{
    if (status_ || pid_ <= 0)
        return;
    int st = 0;
    pid_t r = waitpid(pid_, &st, WNOHANG);
    if (r == pid_)
        status_ = st;
}

void terminal_session::wait_for_activity(int timeout_ms)
{
    pollfd fds[2];
    nfds_t n = 0;
    // A source that has finished is left out, because it would stay ready and make poll return at
    // once each time.
    if (!eof_)
        fds[n++] = pollfd{master_, POLLIN, 0};
    if (!status_ && pidfd_ >= 0)
        fds[n++] = pollfd{pidfd_, POLLIN, 0};
    if (n == 0)
        return;
    // Without a pidfd the end of the child shows only by polling waitpid.
    if (!status_ && pidfd_ < 0 && timeout_ms > 20)
        timeout_ms = 20;
    // The result doesn't matter: the callers' loops look at everything again, also after a signal
    // or a timeout.
    poll(fds, n, timeout_ms);
}

// The condition is tested before the clock, so it gets at least one look even with a zero timeout.
// On failure the reason and the screen go to stderr, which leaves the caller just a bool to
// assert.
bool terminal_session::wait_until(const std::function<bool(const terminal_session&)>& done,
                                  std::chrono::milliseconds timeout, std::string_view what)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // Reap before reading: whatever the child wrote before it ended is
        // then in the pty and gets read below.
        reap();
        drain();
        if (done(*this))
            return true;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // The child's end alone isn't enough, since a process it started may still write to the
        // terminal.
        const bool finished = status_ && eof_;
        if (left.count() <= 0 || finished) {
            std::fprintf(stderr, "%s waiting for: %.*s\n%s", finished ? "program ended while" : "timed out",
                         static_cast<int>(what.size()), what.data(), dump().c_str());
            return false;
        }
        // The cast drops fractions, so 2.7 ms left counts as 2. The extra millisecond keeps poll
        // from waking just short of the deadline.
        wait_for_activity(static_cast<int>(left.count()) + 1);
    }
}

bool terminal_session::wait_for_text(int row, int col, std::string_view text,
                                     std::chrono::milliseconds timeout)
{
    const std::string expected(text);
    int length = 0; // in cells: one a character, not a byte
    // Bytes of the form 10xxxxxx continue a character and aren't counted: "╔═" is six bytes but
    // two cells.
    for (unsigned char byte : expected)
        length += (byte & 0xC0) != 0x80;
    return wait_until(
        [&](const terminal_session& t) { return t.text(row, col, length) == expected; }, timeout,
        "\"" + expected + "\" at row " + std::to_string(row) + ", column " + std::to_string(col));
}

bool terminal_session::wait_for_cursor(position where, std::chrono::milliseconds timeout)
{
    return wait_until([&](const terminal_session& t) { return t.cursor() == where; }, timeout,
                      "cursor at row " + std::to_string(where.row) + ", column " + std::to_string(where.col));
}

// Takes the full duration even if the program ends earlier, and reports nothing.
void terminal_session::pump_for(std::chrono::milliseconds duration)
{
    const auto deadline = std::chrono::steady_clock::now() + duration;
    for (;;) {
        reap();
        drain();
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return;
        // With nothing left to watch, wait_for_activity would return at once and this loop would
        // spin. poll ignores a negative descriptor, so it serves as a plain sleep.
        if (status_ && eof_) {
            pollfd none{-1, 0, 0};
            poll(&none, 1, static_cast<int>(left.count()));
            return;
        }
        wait_for_activity(static_cast<int>(left.count()) + 1);
    }
}

std::optional<int> terminal_session::wait_for_exit(std::chrono::milliseconds timeout)
{
    // The result can be ignored, as status_ tells the outcomes apart: it is still empty if the
    // time ran out.
    wait_until([](const terminal_session& t) { return t.exited(); }, timeout, "the program to end");
    // Output still buffered in the pty belongs to the ending program, but a
    // process it left behind may keep the pty open: take only what is there.
    drain();
    return status_;
}

void terminal_session::resize(int rows, int cols)
{
    rows_ = rows;
    cols_ = cols;
    // The emulator changes before the pty, so that what the child redraws on its SIGWINCH lands on
    // a screen of the new size.
    vterm_set_size(vt_, rows, cols);
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(cols);
    ioctl(master_, TIOCSWINSZ, &size);
}

// Closing the master is what a closed terminal window does: the kernel sends the child's session
// SIGHUP. Output already waiting is read first, as it can't be fetched afterwards.
void terminal_session::hang_up()
{
    drain();
    if (master_ >= 0)
        close(master_);
    master_ = -1;
    // Keeps drain() and wait_for_activity() away from the closed descriptor.
    eof_ = true;
}

cell terminal_session::cell_at(int row, int col) const
{
    VTermScreenCell c{};
    cell out;
    if (row < 0 || row >= rows_ || col < 0 || col >= cols_ ||
        !vterm_screen_get_cell(screen_, VTermPos{row, col}, &c)) {
        return out;
    }
    // An erased cell holds no character; a blank in its place keeps the columns of the row's text
    // aligned.
    if (c.chars[0] == 0) {
        // The value -1 tested next marks the right half of a wide character. Its text stays empty,
        // so the character appears once in the row.
        append_utf8(out.text, ' ');
    } else if (c.chars[0] != static_cast<std::uint32_t>(-1)) {
        // A cell can hold a base character followed by combining marks.
        for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && c.chars[i] != 0; ++i)
            append_utf8(out.text, c.chars[i]);
    }
    out.fg = to_colour(c.fg);
    out.bg = to_colour(c.bg);
    out.bold = c.attrs.bold != 0;
    out.reverse = c.attrs.reverse != 0;
    out.underline = c.attrs.underline != 0;
    out.italic = c.attrs.italic != 0;
    out.blink = c.attrs.blink != 0;
    return out;
}

std::string terminal_session::text(int row, int col, int length) const
{
    std::string out;
    for (int c = col; c < col + length; ++c)
        out += cell_at(row, c).text;
    return out;
}

std::string terminal_session::row_text(int row) const { return text(row, 0, cols_); }

// Looks at one row at a time, so text that wraps onto the next row isn't found.
bool terminal_session::screen_contains(std::string_view needle) const
{
    for (int r = 0; r < rows_; ++r) {
        if (row_text(r).find(needle) != std::string::npos)
            return true;
    }
    return false;
}

// Gives the ANSI number 0 to 15, or nothing for a default colour, an index from 16 up, or an RGB
// value that matches no palette entry. If two entries share a value, the lower number wins.
std::optional<int> terminal_session::palette_index(VTermColor c) const
{
    if (VTERM_COLOR_IS_DEFAULT_FG(&c) || VTERM_COLOR_IS_DEFAULT_BG(&c))
        return std::nullopt;
    if (VTERM_COLOR_IS_INDEXED(&c))
        return c.indexed.idx < 16 ? std::optional<int>(c.indexed.idx) : std::nullopt;
    VTermState* state = vterm_obtain_state(vt_);
    for (int i = 0; i < 16; ++i) {
        VTermColor p;
        vterm_state_get_palette_color(state, i, &p);
        // A palette entry may be stored as an index, and its RGB fields mean something only after
        // conversion.
        vterm_screen_convert_color_to_rgb(screen_, &p);
        if (p.rgb.red == c.rgb.red && p.rgb.green == c.rgb.green && p.rgb.blue == c.rgb.blue)
            return i;
    }
    return std::nullopt;
}

// The background goes in the high four bits, the foreground in the low: ANSI white 7 on blue 4
// gives PC 7 on 1, so 0x17. Without a palette number for both colours there is no attribute.
std::optional<int> terminal_session::pc_attribute(int row, int col) const
{
    VTermScreenCell c{};
    if (!vterm_screen_get_cell(screen_, VTermPos{row, col}, &c))
        return std::nullopt;
    auto fg = palette_index(c.fg);
    auto bg = palette_index(c.bg);
    if (!fg || !bg)
        return std::nullopt;
    // libvterm keeps the colours as set and marks reverse apart, so the swap yields what is seen.
    if (c.attrs.reverse)
        std::swap(fg, bg);
    return ansi_to_pc(*bg) << 4 | ansi_to_pc(*fg);
}

// A copy that later output doesn't change. The cells are pushed row by row, the order char_at and
// style_at index by.
screen_image terminal_session::image() const
{
    screen_image out;
    out.rows = rows_;
    out.cols = cols_;
    for (int row = 0; row < rows_; ++row)
        for (int col = 0; col < cols_; ++col) {
            const cell c = cell_at(row, col);
            out.chars.push_back(c.text);
            out.styles.push_back(describe_style(c));
        }
    out.cursor = cursor();
    return out;
}

position terminal_session::cursor() const
{
    VTermPos p;
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &p);
    return position{p.row, p.col};
}

// The text comes first, then two maps of the same size: a cell of attribute 0x17 shows 1 in the
// background map and 7 in the foreground map.
std::string terminal_session::dump() const
{
    std::ostringstream out;
    const position c = cursor();
    out << "screen " << rows_ << "x" << cols_ << ", cursor " << c.row << "," << c.col
        << (cursor_visible_ ? " visible" : " hidden") << (alt_screen_ ? ", alternate screen" : "")
        << ", child " << (status_ ? describe_status(status_) : "running") << "\n";
    out << "    +" << std::string(static_cast<std::size_t>(cols_), '-') << "+\n";
    for (int r = 0; r < rows_; ++r) {
        out << row_label(r) << '|' << row_text(r) << "|\n";
    }
    out << "    +" << std::string(static_cast<std::size_t>(cols_), '-') << "+\n";
    // The colours as PC attribute nibbles, one map each so a row stays one
    // character a cell.
    out << "background (PC colour, '?' not a palette colour):\n";
    for (int r = 0; r < rows_; ++r) {
        out << row_label(r) << '|';
        for (int col = 0; col < cols_; ++col) {
            auto a = pc_attribute(r, col);
            out << (a ? "0123456789abcdef"[*a >> 4 & 0xF] : '?');
        }
        out << "|\n";
    }
    out << "foreground:\n";
    for (int r = 0; r < rows_; ++r) {
        out << row_label(r) << '|';
        for (int col = 0; col < cols_; ++col) {
            auto a = pc_attribute(r, col);
            out << (a ? "0123456789abcdef"[*a & 0xF] : '?');
        }
        out << "|\n";
    }
    // Explains the first '?' of the maps by its actual colours and stops there, which keeps a
    // failure message short.
    for (int r = 0; r < rows_; ++r) {
        for (int col = 0; col < cols_; ++col) {
            if (pc_attribute(r, col))
                continue;
            const cell odd = cell_at(r, col);
            out << "first cell without palette colours: " << r << "," << col << " fg "
                << describe_colour(odd.fg) << ", bg " << describe_colour(odd.bg) << "\n";
            return out.str();
        }
    }
    return out.str();
}

// Takes the raw status from waitpid, not an exit code: on Linux 256 reads "exit 1" and 15 reads
// "signal 15".
std::string describe_status(std::optional<int> status)
{
    if (!status)
        return "still running";
    if (WIFEXITED(*status))
        return "exit " + std::to_string(WEXITSTATUS(*status));
    if (WIFSIGNALED(*status))
        return "signal " + std::to_string(WTERMSIG(*status));
    return "status " + std::to_string(*status);
}

} // namespace e2e
