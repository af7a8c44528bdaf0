// A program running in a pseudo-terminal whose screen is emulated by libvterm,
// so that tests can type keys and read back characters, colours and the
// cursor the way a user at an xterm would see them.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <sys/types.h>
#include <vterm.h>

namespace e2e {

using namespace std::chrono_literals;

// Generous, since CI runs the program under sanitizers on two cores.
constexpr std::chrono::milliseconds default_timeout = 10s;

struct session_options {
    std::vector<std::string> argv;
    int rows = 25;
    int cols = 80;
    std::string term = "xterm-256color";
    std::string shell = "/bin/sh";
    // Added to, or replacing, the child's base environment: TERM, LANG,
    // LC_ALL, SHELL, PATH, HOME, TZ and the sanitizer options of this process.
    std::vector<std::pair<std::string, std::string>> env;
};

struct colour {
    enum class kind { default_colour, indexed, rgb };
    kind type = kind::default_colour;
    std::uint8_t index = 0;
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
};

struct cell {
    std::string text; // UTF-8; a blank for an empty cell
    colour fg;
    colour bg;
    bool bold = false;
    bool reverse = false;
    bool underline = false;
    bool italic = false;
    bool blink = false;
};

struct position {
    int row = 0;
    int col = 0;
    friend bool operator==(const position&, const position&) = default;
};

inline std::ostream& operator<<(std::ostream& out, const position& p)
{
    return out << "row " << p.row << ", column " << p.col;
}

// A screen read whole: each cell's text and its look, and the cursor. Taken
// from libvterm or from a real terminal (tmux), so that one test can look at
// both the same way.
struct screen_image {
    int rows = 0;
    int cols = 0;
    std::vector<std::string> chars;  // rows * cols, UTF-8; "" for the right half of a wide character
    std::vector<std::string> styles; // colours and attributes, equal for cells that look the same
    position cursor;

    const std::string& char_at(int row, int col) const;
    const std::string& style_at(int row, int col) const;
    std::string text(int row, int col, int length) const;
    std::string row_text(int row) const;
    std::string dump() const;
};

// The look of a cell as screen_image::styles spells it: cells that look the
// same have the same one.
std::string describe_style(const cell& c);

class terminal_session {
public:
    explicit terminal_session(session_options options);
    ~terminal_session();
    terminal_session(const terminal_session&) = delete;
    terminal_session& operator=(const terminal_session&) = delete;

    pid_t pid() const { return pid_; }

    // Raw bytes as the terminal would send them.
    void send(std::string_view bytes);
    // A key encoded by the emulated terminal for its current modes (cursor
    // keys differ in application mode, for instance).
    void press(VTermKey key, VTermModifier mod = VTERM_MOD_NONE);
    void type(char32_t ch, VTermModifier mod = VTERM_MOD_NONE);

    // Reads the program's output until `done` holds on the screen, the
    // program has ended and left nothing more to read, or `timeout` runs out.
    // `done` is tested only when no output is pending, so a half-written
    // update doesn't count. On failure prints `what` and the screen to stderr.
    bool wait_until(const std::function<bool(const terminal_session&)>& done,
                    std::chrono::milliseconds timeout = default_timeout, std::string_view what = {});
    bool wait_for_text(int row, int col, std::string_view text,
                       std::chrono::milliseconds timeout = default_timeout);
    bool wait_for_cursor(position where, std::chrono::milliseconds timeout = default_timeout);

    // Reads output for a fixed time; for measurements, not for synchronising.
    void pump_for(std::chrono::milliseconds duration);

    // Waits for the program to end and returns its wait status.
    std::optional<int> wait_for_exit(std::chrono::milliseconds timeout = default_timeout);
    bool exited() const { return status_.has_value(); }
    std::optional<int> status() const { return status_; }

    void resize(int rows, int cols);
    // Closes the terminal, as when its window is closed: the program's side
    // is hung up. The screen stays readable.
    void hang_up();
    int rows() const { return rows_; }
    int cols() const { return cols_; }

    cell cell_at(int row, int col) const;
    std::string text(int row, int col, int length) const;
    std::string row_text(int row) const;
    bool screen_contains(std::string_view text) const;
    // The PC text attribute (background in the high nibble) that the cell's
    // colours show, when both are palette colours 0 to 15.
    std::optional<int> pc_attribute(int row, int col) const;

    position cursor() const;
    bool cursor_visible() const { return cursor_visible_; }
    bool cursor_blink() const { return cursor_blink_; }
    bool alt_screen() const { return alt_screen_; }

    std::size_t bytes_received() const { return bytes_received_; }
    // Every byte the program wrote to the terminal.
    const std::string& output() const { return output_; }
    // Shows bytes on the emulated screen as if the program had written them.
    void print(std::string_view bytes);
    // Called for every cell the program's output changes, as it changes,
    // from the next output on; empty to stop.
    void watch_cells(std::function<void(const terminal_session&, position)> watcher);
    std::string dump() const;
    screen_image image() const;

private:
    static void on_output_cb(const char* bytes, std::size_t len, void* user);
    static int on_termprop_cb(VTermProp prop, VTermValue* value, void* user);
    static int on_damage_cb(VTermRect rect, void* user);
    void write_all(const char* bytes, std::size_t len);
    bool drain();
    void reap();
    void wait_for_activity(int timeout_ms);
    std::optional<int> palette_index(VTermColor c) const;

    VTerm* vt_ = nullptr;
    VTermScreen* screen_ = nullptr;
    VTermScreenCallbacks callbacks_{};
    int master_ = -1;
    int pidfd_ = -1;
    pid_t pid_ = -1;
    int rows_;
    int cols_;
    bool eof_ = false;
    bool cursor_visible_ = true;
    bool cursor_blink_ = true;
    bool alt_screen_ = false;
    std::optional<int> status_;
    std::size_t bytes_received_ = 0;
    std::string output_;
    std::function<void(const terminal_session&, position)> cell_watcher_;
};

// The environment a child starts with: only what a user's terminal would
// hand over (TERM, LANG, LC_ALL, SHELL, PATH, HOME, TZ) and the sanitizer
// settings of this process, with `o.env` added or replacing.
std::map<std::string, std::string> child_environment(const session_options& o);

// Names a wait status for messages: "exit 1", "signal 15".
std::string describe_status(std::optional<int> status);

} // namespace e2e
