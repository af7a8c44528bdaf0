/*
 * Starts the program under test in a terminal session, sends it keys and reads its form back from
 * the screen. start_tallora turns the options into a command line and environment, and press feeds
 * the running session. The form checks are written once as templates, so a live session and a
 * captured screen are judged by the same rules. wait_for_form repeats the whole check until title,
 * message, clock, field values and cursor all agree at once, so a half-drawn form does not pass.
 */
#include "tallora_fixture.h"

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <sys/stat.h>

namespace tallora_e2e {
namespace {

// "NN?NN?NN" with digits and the separator `sep`.
bool clock_text(const std::string& s, char sep)
{
    // The length is checked first, so the loop can index all eight characters; with '/' as
    // separator "12/34/56" passes and "12:34:56" does not.
    if (s.size() != 8)
        return false;
    for (std::size_t i = 0; i < 8; ++i) {
        const bool separator = i == 2 || i == 5;
        // The cast matters because bytes of a UTF-8 character can be negative as char, which
        // isdigit does not accept.
        if (separator ? s[i] != sep : !std::isdigit(static_cast<unsigned char>(s[i])))
            return false;
    }
    return true;
}

} // namespace

void press(e2e::terminal_session& t, const key& k)
{
    if (k.named != VTERM_KEY_NONE)
        t.press(k.named, k.mod);
    else
        t.type(k.ch, k.mod);
}

std::unique_ptr<e2e::terminal_session> start_tallora(const start_options& options)
{
    e2e::session_options o;
    o.rows = options.rows;
    o.cols = options.cols;
    o.shell = options.shell;
    o.term = options.term;
    // Either option needs a wrapping sh: it prints the text before the program draws, and a signal
    // ignored by trap stays ignored across exec.
    if (options.text_before.empty() && !options.hangup_ignored) {
        o.argv = {TALLORA_BINARY};
    } else {
        // The shell execs the program, so the pid stays the program's.
        const std::string script = std::string(options.hangup_ignored ? "trap '' HUP; " : "") +
                                   "printf '%s' \"$1\"; shift; exec \"$0\" \"$@\"";
        // After sh -c and the script, the program becomes $0 and the text $1; shift drops the
        // text, leaving "$@" for the arguments appended below.
        o.argv = {"/bin/sh", "-c", script, TALLORA_BINARY, options.text_before};
    }
    o.argv.insert(o.argv.end(), options.args.begin(), options.args.end());
    o.env = options.env;
    if (!options.frozen_time.empty()) {
        std::string asan = std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "";
        // A sanitized program insists on its runtime coming first among the
        // libraries; the preloaded clock comes before it.
        if (!asan.empty())
            asan += ':';
        // Added to the caller's settings, not in place of them: "a=1" becomes
        // "a=1:verify_asan_link_order=0".
        asan += "verify_asan_link_order=0";
        o.env.insert(o.env.end(), {
                                      {"LD_PRELOAD", FAKETIME_LIBRARY},
                                      {"FAKETIME", options.frozen_time},
                                      {"DONT_FAKE_MONOTONIC", "1"},
                                      {"ASAN_OPTIONS", asan},
                                      {"FONTCONFIG_FILE", test_support::fontconfig_for_a_stopped_clock()},
                                  });
    }
    return std::make_unique<e2e::terminal_session>(o);
}

std::string message_line(std::string_view text)
{
    std::string line(80, ' ');
    // A 10-character text starts at index 35. The subtraction is unsigned, so the text must not
    // exceed 80 bytes.
    const std::size_t start = (80 - text.size()) / 2;
    line.replace(start, text.size(), text);
    return line.substr(0, 76);
}

// The form's checks, alike on libvterm's screen and on a captured one.
namespace {

// These overloads let form_on read the cursor from a method or a field alike.
e2e::position cursor_of(const e2e::terminal_session& t) { return t.cursor(); }
e2e::position cursor_of(const e2e::screen_image& s) { return s.cursor; }

template <typename Screen>
bool message_on(const Screen& s, std::string_view text)
{
    return s.text(message_row, 2, 76) == message_line(text);
}

template <typename Screen>
std::string values_on(const Screen& s)
{
    std::string out;
    for (int k = 1; k <= 8; ++k)
        out += s.text(field_row(k), value_col, 1);
    return out;
}

template <typename Screen>
bool form_on(const Screen& s, int field, std::string_view message)
{
    const std::string v = values_on(s);
    // The clocks are checked by shape only, as their digits change between runs.
    return s.text(0, 36, static_cast<int>(title.size())) == title && message_on(s, message) &&
           clock_text(s.text(1, 2, 8), '/') && clock_text(s.text(1, 70, 8), ':') &&
           v.find(' ') == std::string::npos && v.size() == 8 && cursor_of(s) == field_cursor(field);
}

} // namespace

bool message_shown(const e2e::screen_image& s, std::string_view text) { return message_on(s, text); }
bool message_shown(const e2e::terminal_session& t, std::string_view text) { return message_on(t, text); }
std::string values(const e2e::screen_image& s) { return values_on(s); }
std::string values(const e2e::terminal_session& t) { return values_on(t); }

bool form_shown(const e2e::screen_image& s, int field, std::string_view message)
{
    return form_on(s, field, message);
}

bool form_shown(const e2e::terminal_session& t, int field, std::string_view message)
{
    return form_on(t, field, message);
}

bool wait_for_form(e2e::terminal_session& t, int field, std::string_view message)
{
    return t.wait_until([&](const e2e::terminal_session& s) { return form_shown(s, field, message); },
                        e2e::default_timeout,
                        "the form with the cursor on field " + std::to_string(field) + " and \"" +
                            std::string(message) + "\"");
}

} // namespace tallora_e2e
