// Keys as terminals send them: escape sequences are taken whole, in the forms
// of common terminals and however slowly their bytes arrive; what the form
// has no use for changes nothing, and only a lone Esc quits.
#include "tallora_fixture.h"

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace tallora_e2e;
using namespace std::chrono_literals;

struct chunk {
    std::chrono::milliseconds pause; // before the bytes are sent
    std::string bytes;
};

struct sequence_case {
    const char* name;
    std::vector<chunk> chunks;
    int field_after; // where the key leaves the cursor, from field 3
    bool refused;    // the message row changes: the field refuses the key, or a job says where it went
    const char* term = nullptr;
    const char* escape_delay = nullptr; // ESCDELAY
    bool utf8 = true;                   // else LANG=C: one byte a character
};

void PrintTo(const sequence_case& c, std::ostream* out) { *out << c.name; }

class sequence : public testing::TestWithParam<sequence_case> {};

TEST_P(sequence, is_one_key_or_none)
{
    const sequence_case& c = GetParam();
    start_options options;
    options.env = {{"TALLORA_PRINTER", "/dev/null"}};
    if (c.term != nullptr)
        options.term = c.term;
    if (c.escape_delay != nullptr)
        options.env.emplace_back("ESCDELAY", c.escape_delay);
    if (!c.utf8)
        options.env.insert(options.env.end(), {{"LANG", "C"}, {"LC_ALL", "C"}});
    auto t = start_tallora(options);
    ASSERT_TRUE(wait_for_form(*t));
    press(*t, k_down);
    press(*t, k_down);
    ASSERT_TRUE(wait_for_form(*t, 3));

    // A refusal shows on the message row until the next key; count every
    // change there, however brief.
    int message_changes = 0;
    t->watch_cells(
        [&](const e2e::terminal_session&, e2e::position p) { message_changes += p.row == message_row; });
    for (const chunk& part : c.chunks) {
        std::this_thread::sleep_for(part.pause);
        t->send(part.bytes);
    }
    // F10 prints, and a print job takes any key typed meanwhile: wait for a
    // key that moves the cursor to be done with before the next.
    if (c.field_after != 3) {
        ASSERT_TRUE(t->wait_for_cursor(field_cursor(c.field_after)));
    }
    // A key whose effect shows: the sequence has been dealt with once it has.
    const bool down = c.field_after == 1;
    press(*t, down ? k_down : k_up);
    ASSERT_TRUE(wait_for_form(*t, down ? 2 : c.field_after - 1))
        << "the sequence should leave the cursor on field " << c.field_after;
    t->watch_cells({});

    EXPECT_FALSE(t->exited());
    EXPECT_EQ(values(*t), default_values);
    EXPECT_EQ(message_changes > 0, c.refused) << message_changes << " changes on the message row";
}

const sequence_case sequence_cases[] = {
    // Alt with keys that have no Alt code.
    {"alt_enter", {{0ms, "\x1b\r"}}, 3, false},
    {"alt_space", {{0ms, "\x1b "}}, 3, false},
    {"alt_backspace", {{0ms, "\x1b\x7f"}}, 3, false},
    {"alt_full_stop", {{0ms, "\x1b."}}, 3, false},
    {"alt_e_acute", {{0ms, "\x1b\xc3\xa9"}}, 3, false},
    // PuTTY, rxvt and the Linux console.
    {"home_vt220", {{0ms, "\x1b[1~"}}, 1, false},
    {"end_vt220", {{0ms, "\x1b[4~"}}, 8, false},
    {"home_rxvt", {{0ms, "\x1b[7~"}}, 1, false},
    {"end_rxvt", {{0ms, "\x1b[8~"}}, 8, false},
    {"f1_vt220", {{0ms, "\x1b[11~"}}, 3, true},
    {"f1_linux_console", {{0ms, "\x1b[[A"}}, 3, true},
    // Cursor keys in both modes, and with a modifier.
    {"up_normal_mode", {{0ms, "\x1b[A"}}, 2, false},
    {"up_application_mode", {{0ms, "\x1bOA"}}, 2, false},
    {"down_normal_mode", {{0ms, "\x1b[B"}}, 4, false},
    {"shift_up", {{0ms, "\x1b[1;2A"}}, 2, false},
    {"ctrl_up", {{0ms, "\x1b[1;5A"}}, 3, true},
    // Keys and reports the form has no use for.
    {"menu_key", {{0ms, "\x1b[29~"}}, 3, false},
    {"focus_in", {{0ms, "\x1b[I"}}, 3, false},
    {"focus_out", {{0ms, "\x1b[O"}}, 3, false},
    {"bracketed_paste_start", {{0ms, "\x1b[200~"}}, 3, false},
    {"bracketed_paste_end", {{0ms, "\x1b[201~"}}, 3, false},
    {"mouse_x10", {{0ms, "\x1b[M !!"}}, 3, false},
    {"mouse_x10_far_corner", {{0ms, "\x1b[M#\xff\xff"}}, 3, false},
    {"mouse_sgr_press", {{0ms, "\x1b[<0;10;5M"}}, 3, false},
    {"mouse_sgr_release", {{0ms, "\x1b[<0;10;5m"}}, 3, false},
    // TERM=vt100 lists neither key in the forms terminals send today.
    {"f10_with_term_vt100", {{0ms, "\x1b[21~"}}, 1, true, "vt100"},
    {"page_down_with_term_vt100", {{0ms, "\x1b[6~"}}, 3, true, "vt100"},
    // Bytes of one sequence arriving apart, as over a slow link.
    {"up_in_two_parts", {{0ms, "\x1b["}, {15ms, "A"}}, 2, false},
    {"up_after_a_late_esc", {{0ms, "\x1b"}, {15ms, "[A"}}, 2, false},
    {"home_in_three_parts", {{0ms, "\x1b"}, {15ms, "[1"}, {15ms, "~"}}, 1, false},
    {"down_within_a_longer_escape_delay", {{0ms, "\x1b["}, {250ms, "B"}}, 4, false, nullptr, "1000"},
    // Replies and strings a terminal sends unasked: none of their bytes is
    // a key, however they arrive. A 1 in one would otherwise go into field 3.
    {"dcs_reply", {{0ms, "\x1bP1$r0m\x1b\\"}}, 3, false},
    {"osc_52_clipboard_ended_by_bel", {{0ms, "\x1b]52;c;MTIz\a"}}, 3, false},
    {"osc_colour_reply_ended_by_st", {{0ms, "\x1b]11;rgb:1111/2222/3333\x1b\\"}}, 3, false},
    {"apc", {{0ms, "\x1b_Gi=1;OK\x1b\\"}}, 3, false},
    {"pm", {{0ms, "\x1b^1\x1b\\"}}, 3, false},
    {"osc_52_in_three_parts", {{0ms, "\x1b]52;c;"}, {15ms, "MTIz"}, {15ms, "\a"}}, 3, false},
    {"osc_of_64_kib", {{0ms, "\x1b]52;c;" + std::string(65536, '1') + "\a"}}, 3, false},
    // One that never ends is given up after the escape delay, and keys go
    // through again.
    {"dcs_that_never_ends", {{0ms, "\x1bP1$r1"}, {200ms, ""}}, 3, false},
    // Outside UTF-8, their 8-bit forms, and 8-bit CSI.
    {"eight_bit_dcs",
     {{0ms, "\x90"
            "1$r0m\x9c"}},
     3,
     false,
     nullptr,
     nullptr,
     false},
    {"eight_bit_osc",
     {{0ms, "\x9d"
            "52;c;MTIz\a"}},
     3,
     false,
     nullptr,
     nullptr,
     false},
    {"eight_bit_up",
     {{0ms, "\x9b"
            "A"}},
     2,
     false,
     nullptr,
     nullptr,
     false},
};

INSTANTIATE_TEST_SUITE_P(keys, sequence, testing::ValuesIn(sequence_cases),
                         [](const testing::TestParamInfo<sequence_case>& p) { return p.param.name; });

// A string the terminal began and never ended does not keep Esc from
// quitting once the escape delay has passed.
TEST(keys, esc_after_a_string_that_never_ended_quits)
{
    auto t = start_tallora();
    ASSERT_TRUE(wait_for_form(*t));
    t->send("\x1b]52;c;MTIz");
    std::this_thread::sleep_for(200ms);
    press(*t, k_esc);
    EXPECT_EQ(e2e::describe_status(t->wait_for_exit()), "exit 0");
}

TEST(keys, lone_esc_quits_within_a_tenth_of_a_second)
{
    auto t = start_tallora();
    ASSERT_TRUE(wait_for_form(*t));
    press(*t, k_esc);
    EXPECT_TRUE(t->wait_until([](const e2e::terminal_session& s) { return !s.alt_screen(); }, 100ms,
                              "the program to leave its screen"));
    EXPECT_EQ(e2e::describe_status(t->wait_for_exit()), "exit 0");
}

} // namespace
