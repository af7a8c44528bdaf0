/*
 * Checks a program's terminal output in two ways: by searching the raw bytes for the strings that
 * enter and leave modes, and by printing onto the emulated screen once the program is done. Both
 * searches walk the list that modes() builds, partly from what tput reports, so a mode added there
 * is covered by both. Results go through gtest's EXPECT macros, so one call can report several
 * faults and the test carries on.
 */
#include "terminal_checks.h"

#include "test_support/command.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include <gtest/gtest.h>

namespace tallora_e2e {
namespace {

// Must match the TERM the program runs under for its mode strings to be recognised in the output.
const std::string term = "xterm-256color";

// A terminfo string of the terminal the tests emulate, as tput gives it.
std::string capability(const std::string& name)
{
    return test_support::command_output("tput -T " + term + " " + name);
}

struct terminal_mode {
    std::string name;
    std::string enter;
    std::string leave;
    // Entered and left with another mode, by the same terminfo strings,
    // rather than on its own.
    bool part_of_another = false;
};

// The modes a full-screen program may put the terminal in.
std::vector<terminal_mode> modes()
{
    return {
        {"Alt sends ESC (xterm's metaSendsEscape, saved)", "\x1b[?1036s", "\x1b[?1036r"},
        {"alternate screen", capability("smcup"), capability("rmcup")},
        {"window title stack", "\x1b[22;0;0t", "\x1b[23;0;0t", true},
        {"keypad transmit", capability("smkx"), capability("rmkx")},
    };
}

} // namespace

// The search resumes behind the last match, so matches don't overlap: "aaa" holds "aa" once.
// `part` must not be empty, or the search would stay where it is.
std::size_t count(const std::string& text, const std::string& part)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++n;
    return n;
}

// Works byte by byte, so a UTF-8 character comes out as several hex codes: "é" reads \xC3\xA9.
std::string escaped(std::string_view bytes)
{
    std::string out;
    for (unsigned char c : bytes) {
        if (c == 0x1B) {
            out += "ESC";
        } else if (c < 0x20 || c >= 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

void expect_modes_left_once_in_reverse_order(const std::string& output)
{
    struct entered {
        std::string name;
        std::size_t enter_at;
        std::size_t leave_at;
    };
    std::vector<entered> in_order;
    for (const terminal_mode& m : modes()) {
        // An empty string means that the terminal has no such mode.
        if (m.enter.empty())
            continue;
        const std::size_t enters = count(output, m.enter);
        EXPECT_LE(enters, 1u) << m.name << " entered more than once";
        EXPECT_EQ(count(output, m.leave), enters)
            << m.name << " entered " << enters << " times, left otherwise";
        // The order is judged just for modes with one clean pair; a mismatch has already been
        // reported above.
        if (enters == 1 && count(output, m.leave) == 1 && !m.part_of_another) {
            in_order.push_back({m.name, output.find(m.enter), output.find(m.leave)});
            EXPECT_LT(in_order.back().enter_at, in_order.back().leave_at) << m.name << " left before entered";
        }
    }
    std::sort(in_order.begin(), in_order.end(),
              [](const entered& a, const entered& b) { return a.enter_at < b.enter_at; });
    for (std::size_t i = 1; i < in_order.size(); ++i) {
        // Comparing neighbours is enough. Modes entered at 0, 10 and 30 pass when left at 900, 880
        // and 860.
        EXPECT_GT(in_order[i - 1].leave_at, in_order[i].leave_at)
            << in_order[i - 1].name << " was entered before " << in_order[i].name
            << ", so must be left after it";
    }
}

void expect_nothing_after_leaving(const std::string& output)
{
    const std::string rmcup = capability("rmcup");
    const std::size_t left = output.rfind(rmcup);
    if (rmcup.empty() || left == std::string::npos)
        return;
    std::string rest = output.substr(left + rmcup.size());
    // What may follow is cut out, so a lone "ESC[?1036r" leaves nothing, while a stray line end
    // stays and is shown.
    for (const terminal_mode& m : modes()) {
        for (std::size_t at; !m.leave.empty() && (at = rest.find(m.leave)) != std::string::npos;)
            rest.erase(at, m.leave.size());
    }
    EXPECT_EQ(escaped(rest), "") << "written after the alternate screen was left";
}

void expect_terminal_defaults(e2e::terminal_session& t)
{
    EXPECT_FALSE(t.alt_screen()) << t.dump();
    EXPECT_TRUE(t.cursor_visible());
    const e2e::position at = t.cursor();
    // Goes straight to the emulator, so the X takes on whatever colours and attributes the program
    // left set. The position is read beforehand because printing moves the cursor.
    t.print("X");
    const e2e::cell c = t.cell_at(at.row, at.col);
    EXPECT_EQ(c.text, "X");
    EXPECT_TRUE(c.fg.type == e2e::colour::kind::default_colour) << "foreground not the terminal's default";
    EXPECT_TRUE(c.bg.type == e2e::colour::kind::default_colour) << "background not the terminal's default";
    EXPECT_FALSE(c.bold || c.reverse || c.underline || c.italic || c.blink);
}

} // namespace tallora_e2e
