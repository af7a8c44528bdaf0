// The notice shown while the terminal is too small for the form says what
// Esc does at that moment, as the caller sets it, and changes at once.
#include "terminal_session.h"

#include <string>

#include <gtest/gtest.h>

namespace {

bool notice_says(const e2e::terminal_session& t, const std::string& second_line)
{
    return t.row_text(0).starts_with("Tallora needs at least 80x24; this terminal is 70x20.") &&
           t.row_text(1).starts_with(second_line);
}

TEST(too_small_notice, says_what_esc_does_now)
{
    e2e::session_options options;
    options.argv = {NOTICE_PROBE, "Esc cancels printing", "-"};
    options.rows = 20;
    options.cols = 70;
    e2e::terminal_session t(options);
    const std::string quits = "Enlarge it. Esc quits.";
    const std::string cancels = "Enlarge it. Esc cancels printing.";
    ASSERT_TRUE(t.wait_until([&](const e2e::terminal_session& s) { return notice_says(s, quits); },
                             e2e::default_timeout, quits));

    t.send("\x1b");
    ASSERT_TRUE(t.wait_until([&](const e2e::terminal_session& s) { return notice_says(s, cancels); },
                             e2e::default_timeout, cancels));
    // The shorter text leaves nothing of the longer one behind.
    t.send("\x1b");
    ASSERT_TRUE(t.wait_until([&](const e2e::terminal_session& s) { return notice_says(s, quits + "   "); },
                             e2e::default_timeout, quits));

    t.send("\x1b");
    EXPECT_EQ(e2e::describe_status(t.wait_for_exit()), "exit 0") << t.dump();
}

// Set while the terminal is large enough, the hint shows once it is not.
TEST(too_small_notice, set_beforehand_shows_when_the_terminal_shrinks)
{
    e2e::session_options options;
    options.argv = {NOTICE_PROBE, "Esc cancels printing"};
    e2e::terminal_session t(options);
    ASSERT_TRUE(t.wait_until([](const e2e::terminal_session& s) { return s.alt_screen(); }));
    t.send("\x1b");
    ASSERT_TRUE(t.wait_for_cursor({0, 1}));
    EXPECT_FALSE(t.screen_contains("Enlarge it")) << t.dump();
    t.resize(20, 70);
    const std::string cancels = "Enlarge it. Esc cancels printing.";
    ASSERT_TRUE(t.wait_until([&](const e2e::terminal_session& s) { return notice_says(s, cancels); },
                             e2e::default_timeout, cancels));
    t.send("\x1b");
    EXPECT_EQ(e2e::describe_status(t.wait_for_exit()), "exit 0") << t.dump();
}

} // namespace
