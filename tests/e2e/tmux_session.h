// A program running in a real tmux, on a server of its own: keys go in with
// send-keys, the screen comes back with capture-pane. Where libvterm shows
// what a terminal should do, tmux shows what one people use does, with the
// TERM the program is given.
#pragma once

#include "terminal_session.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace e2e {

// The path of tmux along PATH, if there is one.
std::optional<std::string> find_tmux();

class tmux_session {
public:
    // Starts `options.argv` in a detached session of options.rows x
    // options.cols, on a server whose socket (-L) is this session's own, in
    // the environment terminal_session gives its child.
    tmux_session(const std::string& tmux, const session_options& options);
    // Kills the server, and with it the program, and removes its socket.
    ~tmux_session();
    tmux_session(const tmux_session&) = delete;
    tmux_session& operator=(const tmux_session&) = delete;

    bool started() const { return started_; }
    // Why the session did not start.
    const std::string& error() const { return error_; }

    // Keys by tmux's names ("F2", "NPage", "Escape"), each sent alone.
    void send_key(const std::string& name);

    // The visible screen and the cursor, read in one go; empty when the
    // server has gone.
    screen_image capture() const;

    // Captures the screen until `done` holds on it or `timeout` runs out;
    // on failure prints `what` and the last screen to stderr.
    bool wait_until(const std::function<bool(const screen_image&)>& done,
                    std::chrono::milliseconds timeout = default_timeout, std::string_view what = {}) const;

private:
    std::string run(const std::vector<std::string>& args, int* status = nullptr) const;

    std::string tmux_;
    std::string socket_;
    std::string socket_path_;
    int rows_;
    int cols_;
    bool started_ = false;
    std::string error_;
};

// The cells of capture-pane -p -e -N output on a screen of rows x cols:
// SGR sequences give the cells' looks, a wide character takes two cells.
screen_image parse_capture(std::string_view captured, int rows, int cols);

} // namespace e2e
