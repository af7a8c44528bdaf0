// F10 from the form, end to end: the seed comes from the program's clock,
// the options from keys typed on the form, the bytes reach the device named
// by TALLORA_PRINTER, Esc reaches the job through the real terminal, and the
// wait window stands over the form while the job runs. The byte stream the
// printer must get is computed in this process with the worksheet library,
// from the same seed and options.
#include "form/print_message.h"
#include "keys/pc_key.h"
#include "options/settings.h"
#include "tallora_fixture.h"
#include "terminal_checks.h"
#include "test_support/fake_ports.h"
#include "test_support/files.h"
#include "test_support/options.h"
#include "worksheet/random.h"
#include "worksheet/sheet.h"
#include "worksheet/worksheet_pages.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using test_support::options_from;
using namespace std::chrono_literals;

using namespace tallora_e2e;
using test_support::read_file;
using test_support::temp_dir;

// The harness runs the program with TZ=UTC and a plain FAKETIME time stops
// the clock there, so the program seeds from this instant's epoch seconds.
constexpr const char* frozen_time = "2026-03-04 05:06:07";

std::uint16_t seed_at(const char* utc_time)
{
    std::tm tm{};
    strptime(utc_time, "%Y-%m-%d %H:%M:%S", &tm);
    return static_cast<std::uint16_t>(timegm(&tm) & 0xFFFF);
}

// What xterm sends for F10.
constexpr std::string_view f10_bytes = "\x1b[21~";

using outcome = printing::job_report::outcome;

// What the message row says of the `job`-th sheet (from 1) printed from the
// form with the values `shown`, its clock stopped at frozen_time.
std::string message_after(const printing::job_report& report, std::string_view shown, int job = 1,
                          worksheet::print_end end = worksheet::print_end::complete)
{
    const std::vector<worksheet::sheet> sheets =
        worksheet::make_sheets({options_from(shown), seed_at(frozen_time), job});
    return form::print_job_message(report, sheets.back().seed, end);
}

// The bytes of `jobs` print jobs one after another from a generator seeded
// once with `seed`, as the printer file collects them.
std::string expected_jobs(std::string_view shown, std::uint16_t seed, int jobs, int esc_after_row = 0)
{
    worksheet::random_generator generator;
    worksheet::seed_random(generator, seed);
    test_support::memory_printer printer;
    for (int job = 0; job < jobs; ++job) {
        test_support::scripted_keyboard keyboard;
        if (esc_after_row > 0)
            keyboard.keys = {{esc_after_row, pc_key::esc}};
        worksheet::print_worksheet_pages(worksheet::generate_sheet(options_from(shown), generator), printer,
                                         keyboard);
    }
    return printer.bytes;
}

// Empty when equal; otherwise the sizes and the bytes around the first
// difference.
std::string difference(const std::string& got, const std::string& want)
{
    if (got == want)
        return {};
    std::size_t at = 0;
    while (at < got.size() && at < want.size() && got[at] == want[at])
        ++at;
    const std::size_t from = at < 24 ? 0 : at - 24;
    return "got " + std::to_string(got.size()) + " bytes, want " + std::to_string(want.size()) +
           "; first difference at byte " + std::to_string(at) + "\n  got:  ..." +
           escaped(std::string_view(got).substr(std::min(from, got.size()), 64)) + "\n  want: ..." +
           escaped(std::string_view(want).substr(from, 64));
}

// Leaves the cursor on the last field, so that its return to the first field
// shows that a job has ended.
void go_to_last_field(e2e::terminal_session& t)
{
    press(t, k_end);
    ASSERT_TRUE(t.wait_for_cursor(field_cursor(8)));
}

void type_options(e2e::terminal_session& t, std::string_view typed, std::string_view shown)
{
    for (char c : typed)
        press(t, ch(static_cast<unsigned char>(c)));
    ASSERT_TRUE(t.wait_until([&](const e2e::terminal_session& s) { return values(s) == shown; },
                             e2e::default_timeout, "the values " + std::string(shown)));
}

template <class Case>
std::string case_name(const ::testing::TestParamInfo<Case>& info)
{
    return info.param.name;
}

std::string drain(int fd)
{
    std::string bytes;
    char buf[4096];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0)
        bytes.append(buf, static_cast<std::size_t>(n));
    return bytes;
}

// The program with its clock stopped and `printer` as TALLORA_PRINTER;
// `limits`, when given, as TALLORA_TIME_LIMITS.
std::unique_ptr<e2e::terminal_session> start_printing_to(const std::string& printer,
                                                         const std::string& limits = {})
{
    start_options options;
    options.frozen_time = frozen_time;
    options.env = {{"TALLORA_PRINTER", printer}};
    if (!limits.empty())
        options.env.emplace_back("TALLORA_TIME_LIMITS", limits);
    return start_tallora(options);
}

// Waits for the form with the cursor back on field 1 and `message`,
// reading what the printer gets from `reader` meanwhile.
bool form_back_reading(e2e::terminal_session& t, int reader, std::string& got, const std::string& message)
{
    const bool back = t.wait_until(
        [&](const e2e::terminal_session& s) {
            got += drain(reader);
            return form_shown(s, 1, message);
        },
        e2e::default_timeout, "the form back after the job");
    got += drain(reader);
    return back;
}

struct typed_jobs {
    const char* name;
    const char* typed; // from field 1
    const char* shown; // the eight values the keys leave on the form
    int f10s;
};

const typed_jobs typed_job_cases[] = {
    {"defaults", "", "+122YYYY", 1},
    // Division: after the digits the cursor skips to Allow remainder.
    {"division_2_pages_normal_width_no_remainder", "/231nn", "/231YYNN", 1},
    // Multiplication: after the digits the cursor skips to Print large.
    {"multiplication_3_pages", "*342y", "*342YYYY", 1},
    {"subtraction_without_borrowing_normal_width", "-133nN", "-133YNYN", 1},
    // The generator runs on from the first job into the second.
    {"two_jobs_addition_without_carries", "+222n", "+222NYYY", 2},
};

// Failures name the case rather than dump its bytes.
void PrintTo(const typed_jobs& c, std::ostream* out) { *out << c.name; }

class print_job_bytes : public ::testing::TestWithParam<typed_jobs> {};

TEST_P(print_job_bytes, printer_file_holds_the_jobs_for_the_clock_seed_and_typed_options)
{
    const typed_jobs& c = GetParam();
    temp_dir dir;
    const std::string printer = dir.path() + "/printer.prn";
    auto t = start_printing_to(printer);
    ASSERT_TRUE(wait_for_form(*t));
    type_options(*t, c.typed, c.shown);

    for (int job = 1; job <= c.f10s; ++job) {
        go_to_last_field(*t);
        press(*t, k_f10);
        ASSERT_TRUE(wait_for_form(*t, 1, message_after({outcome::appended, printer, 0, {}}, c.shown, job)))
            << "after job " << job;
    }
    EXPECT_EQ(values(*t), c.shown) << "a job leaves the options as they were";

    const std::string want = expected_jobs(c.shown, seed_at(frozen_time), c.f10s);
    const std::string got = read_file(printer);
    EXPECT_TRUE(got == want) << difference(got, want);
}

INSTANTIATE_TEST_SUITE_P(typed_options, print_job_bytes, ::testing::ValuesIn(typed_job_cases),
                         case_name<typed_jobs>);

struct typed_ahead {
    const char* name;
    const char* typed;
    const char* shown;
};

// Double width must be switched off again after the interruption; a
// multiplication job must give back "*" although its pages print "x".
const typed_ahead typed_ahead_cases[] = {
    {"defaults_double_width", "", "+122YYYY"},
    {"multiplication_2_pages_normal_width", "*222n", "*222YYYN"},
};

void PrintTo(const typed_ahead& c, std::ostream* out) { *out << c.name; }

class esc_typed_ahead : public ::testing::TestWithParam<typed_ahead> {};

TEST_P(esc_typed_ahead, stops_the_job_after_its_first_row_without_an_answer_key)
{
    const typed_ahead& c = GetParam();
    temp_dir dir;
    const std::string printer = dir.path() + "/printer.prn";
    auto t = start_printing_to(printer);
    ASSERT_TRUE(wait_for_form(*t));
    type_options(*t, c.typed, c.shown);
    go_to_last_field(*t);

    // One write: the Esc is already waiting when the job looks after row 1.
    t->send(std::string(f10_bytes) + "\x1b");
    ASSERT_TRUE(wait_for_form(
        *t, 1,
        message_after({outcome::appended, printer, 0, {}}, c.shown, 1, worksheet::print_end::interrupted)))
        << "the job takes the Esc, the program goes on, and the message says that it stopped";
    EXPECT_EQ(values(*t), c.shown);

    const std::string want = expected_jobs(c.shown, seed_at(frozen_time), 1, 1);
    const std::string got = read_file(printer);
    EXPECT_TRUE(got == want) << difference(got, want);
    EXPECT_EQ(got.find("*** Answers ***"), std::string::npos);
    constexpr std::string_view interrupted = "\n\r** Printing interrupted at your request **\f";
    EXPECT_NE(got.find(interrupted), std::string::npos) << escaped(got);
}

INSTANTIATE_TEST_SUITE_P(typed_options, esc_typed_ahead, ::testing::ValuesIn(typed_ahead_cases),
                         case_name<typed_ahead>);

// What a cell of the screen shows: its character and PC attribute.
struct screen_cell {
    std::string text;
    std::optional<int> attribute;
    friend bool operator==(const screen_cell&, const screen_cell&) = default;
};

using screen_cells = std::vector<std::vector<screen_cell>>;

screen_cells cells_of(const e2e::terminal_session& t)
{
    screen_cells cells(25, std::vector<screen_cell>(80));
    for (int row = 0; row < 25; ++row)
        for (int col = 0; col < 80; ++col)
            cells[row][col] = {t.cell_at(row, col).text, t.pc_attribute(row, col)};
    return cells;
}

constexpr int window_top = 10;
constexpr int window_bottom = 14;
constexpr int window_left = 16;
constexpr int window_right = 61;
constexpr int text_row = 12;
constexpr int text_col = 18;
constexpr std::string_view wait_text = "Please wait while the problems are printed";

// The cell of the wait window at a screen position inside its rectangle.
screen_cell wait_window_cell(int row, int col)
{
    constexpr int frame = 0x47;
    const bool top = row == window_top;
    const bool bottom = row == window_bottom;
    const bool left = col == window_left;
    const bool right = col == window_right;
    if ((top || bottom) && (left || right))
        return {top ? (left ? "╔" : "╗") : (left ? "╚" : "╝"), frame};
    if (top || bottom)
        return {"═", frame};
    if (left || right)
        return {"║", frame};
    const int at = col - text_col;
    if (row == text_row && at >= 0 && at < static_cast<int>(wait_text.size()))
        return {std::string(1, wait_text[static_cast<std::size_t>(at)]), 0x03};
    return {" ", 0x70};
}

std::string describe(const screen_cell& c)
{
    char buf[16] = "none";
    if (c.attribute)
        std::snprintf(buf, sizeof buf, "0x%02X", *c.attribute);
    return "'" + c.text + "' " + buf;
}

// Every cell that differs from `want`, one line each, at most 30.
std::string cell_differences(const screen_cells& got, const screen_cells& want)
{
    std::string out;
    int count = 0;
    for (int row = 0; row < 25; ++row)
        for (int col = 0; col < 80; ++col)
            if (!(got[row][col] == want[row][col]) && ++count <= 30)
                out += "row " + std::to_string(row) + " col " + std::to_string(col) + ": got " +
                       describe(got[row][col]) + ", want " + describe(want[row][col]) + "\n";
    return out;
}

// A FIFO holds the job back until someone reads it, which keeps the wait
// window on the screen long enough to look at it.
TEST(print, wait_window_stands_over_the_form_until_the_printer_takes_the_job)
{
    temp_dir dir;
    const std::string fifo = dir.path() + "/printer";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
    auto t = start_printing_to(fifo);
    ASSERT_TRUE(wait_for_form(*t));
    go_to_last_field(*t);
    const screen_cells form = cells_of(*t);

    press(*t, k_f10);
    ASSERT_TRUE(t->wait_for_text(text_row, text_col, wait_text));
    screen_cells want = form;
    for (int row = window_top; row <= window_bottom; ++row)
        for (int col = window_left; col <= window_right; ++col)
            want[row][col] = wait_window_cell(row, col);
    EXPECT_EQ(cell_differences(cells_of(*t), want), "") << t->dump();
    EXPECT_FALSE(t->cursor_visible());

    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0) << std::strerror(errno);
    std::string got;
    const bool back =
        form_back_reading(*t, reader, got, message_after({outcome::delivered, fifo, 0, {}}, default_values));
    close(reader);
    ASSERT_TRUE(back);

    // The form as it was, but for the message row.
    screen_cells after = cells_of(*t);
    after[message_row] = form[message_row];
    EXPECT_EQ(cell_differences(after, form), "") << t->dump();
    EXPECT_TRUE(t->cursor_visible());
    const std::string want_bytes = expected_jobs(default_values, seed_at(frozen_time), 1);
    EXPECT_TRUE(got == want_bytes) << difference(got, want_bytes);
}

// On a terminal of 24 lines the wait window stands where it stands on 25,
// whole, over the form: it lies above the row that such a terminal leaves
// out.
TEST(print, wait_window_is_whole_on_a_terminal_of_24_lines)
{
    temp_dir dir;
    const std::string fifo = dir.path() + "/printer";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
    start_options options;
    options.rows = 24;
    options.env = {{"TALLORA_PRINTER", fifo}};
    auto t = start_tallora(options);
    ASSERT_TRUE(wait_for_form(*t));
    press(*t, k_f10);
    ASSERT_TRUE(t->wait_for_text(text_row, text_col, wait_text));
    EXPECT_EQ(t->text(window_top, window_left, 2), "╔═") << t->dump();
    EXPECT_EQ(t->text(window_bottom, window_right - 1, 2), "═╝") << t->dump();
    EXPECT_EQ(t->text(23, 0, 2), "╚═") << "the form's bottom frame on the last line";
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0) << std::strerror(errno);
    std::string got;
    const bool back = t->wait_until(
        [&](const e2e::terminal_session& s) {
            got += drain(reader);
            return s.cursor() == field_cursor(1);
        },
        e2e::default_timeout, "the form back");
    close(reader);
    EXPECT_TRUE(back);
}

struct unwritable {
    const char* name;
    const char* below_temp_dir; // the printer path inside a fresh directory
    int error;
};

// The reason must be the system's own for the path: a missing directory, and
// a path through a regular file ("f" is made a file below).
const unwritable unwritable_cases[] = {
    {"missing_directory", "/no/lp.prn", ENOENT},
    {"path_through_a_file", "/f/lp.prn", ENOTDIR},
};

void PrintTo(const unwritable& c, std::ostream* out) { *out << c.name; }

class unwritable_printer : public ::testing::TestWithParam<unwritable> {};

TEST_P(unwritable_printer, says_why_until_the_next_key)
{
    const unwritable& c = GetParam();
    temp_dir dir;
    std::ofstream(dir.path() + "/f") << "not a directory\n";
    const std::string printer = dir.path() + c.below_temp_dir;
    const std::string message =
        message_after({outcome::failed, printer, 0, std::strerror(c.error)}, default_values);

    start_options options;
    options.frozen_time = frozen_time;
    options.env = {{"TALLORA_PRINTER", printer}};
    auto t = start_tallora(options);
    ASSERT_TRUE(wait_for_form(*t));
    go_to_last_field(*t);

    press(*t, k_f10);
    ASSERT_TRUE(t->wait_until(
        [&](const e2e::terminal_session& s) {
            return message_shown(s, message) && s.cursor() == field_cursor(1) &&
                   s.text(text_row, text_col, static_cast<int>(wait_text.size())) != wait_text;
        },
        e2e::default_timeout, message));

    press(*t, k_down);
    ASSERT_TRUE(wait_for_form(*t, 2)) << "the next key brings the prompt back";
}

INSTANTIATE_TEST_SUITE_P(paths, unwritable_printer, ::testing::ValuesIn(unwritable_cases),
                         case_name<unwritable>);

// The terminal the form is on is no printer: its raw bytes would land over
// the form.
TEST(print, the_terminal_itself_is_refused_as_a_printer)
{
    start_options options;
    options.frozen_time = frozen_time;
    options.env = {{"TALLORA_PRINTER", "/dev/tty"}};
    auto t = start_tallora(options);
    ASSERT_TRUE(wait_for_form(*t));
    go_to_last_field(*t);
    press(*t, k_f10);
    const std::string refused = message_after(
        {outcome::failed, "/dev/tty", 0, "it is a terminal; use a file or a pipe"}, default_values);
    ASSERT_TRUE(wait_for_form(*t, 1, refused)) << t->dump();
    EXPECT_EQ(t->output().find("Answers"), std::string::npos) << "no printer bytes reached the terminal";
}

// A printer that takes nothing: after a while the wait window says so, Esc
// gives the job up (and only the job: the program goes on), and a printer
// that comes back gets the job whole.
constexpr int notice_row = 13;
constexpr int notice_col = 20;
constexpr std::string_view not_ready = "The printer is not ready - Esc cancels";
// Short limits, so that no test waits the real ones (2 s, 15 s) out; no
// Esc grace, so that the form takes keys as soon as it is back.
constexpr const char* short_limits = "printer=200ms,cups=1s,esc=0ms";
constexpr std::chrono::seconds printing_limit{1};

bool notice_shown(const e2e::terminal_session& s)
{
    return s.text(notice_row, notice_col, static_cast<int>(not_ready.size())) == not_ready;
}

TEST(printer_not_ready, esc_cancels_the_job_and_the_next_f10_prints)
{
    temp_dir dir;
    const std::string fifo = dir.path() + "/printer";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
    auto t = start_printing_to(fifo, short_limits);
    ASSERT_TRUE(wait_for_form(*t));
    go_to_last_field(*t);

    press(*t, k_f10);
    ASSERT_TRUE(t->wait_until(notice_shown, e2e::default_timeout, "the not-ready notice"));
    press(*t, k_esc);
    const std::string cancelled = message_after({outcome::cancelled, fifo, 0, "not ready"}, default_values);
    ASSERT_TRUE(wait_for_form(*t, 1, cancelled)) << "the Esc cancels the job, not the program";

    // The second job, with a reader now: the generator ran on through the
    // first job, which was generated whole.
    const std::string first = expected_jobs(default_values, seed_at(frozen_time), 1);
    const std::string want = expected_jobs(default_values, seed_at(frozen_time), 2).substr(first.size());
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0) << std::strerror(errno);
    go_to_last_field(*t);
    press(*t, k_f10);
    std::string got;
    const bool back = form_back_reading(*t, reader, got,
                                        message_after({outcome::delivered, fifo, 0, {}}, default_values, 2));
    close(reader);
    ASSERT_TRUE(back);
    EXPECT_TRUE(got == want) << difference(got, want);
}

// The reader takes a little and stops (with a pipe too small for the job),
// then reads on once the notice is up: every byte arrives, in order.
TEST(printer_not_ready, a_reader_that_comes_back_gets_the_job_byte_for_byte)
{
    temp_dir dir;
    const std::string fifo = dir.path() + "/printer";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0) << std::strerror(errno);
    ASSERT_GT(fcntl(reader, F_SETPIPE_SZ, 4096), 0) << std::strerror(errno);
    auto t = start_printing_to(fifo, short_limits);
    ASSERT_TRUE(wait_for_form(*t));
    type_options(*t, "/9", "/922YYYY");
    go_to_last_field(*t);

    press(*t, k_f10);
    ASSERT_TRUE(t->wait_until(notice_shown, e2e::default_timeout, "the not-ready notice"));
    std::string got;
    const bool back =
        form_back_reading(*t, reader, got, message_after({outcome::delivered, fifo, 0, {}}, "/922YYYY"));
    close(reader);
    ASSERT_TRUE(back);
    const std::string want = expected_jobs("/922YYYY", seed_at(frozen_time), 1);
    EXPECT_TRUE(got == want) << difference(got, want);
}

// A CUPS server that takes the connection and then says nothing: the job is
// given up after the time limit, or at once on Esc, and the program runs on.
TEST(printer_not_ready, a_silent_cups_server_is_given_up_with_a_message)
{
    const int server = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(server, 8), 0);
    ASSERT_EQ(getsockname(server, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const std::string where = "127.0.0.1:" + std::to_string(ntohs(address.sin_port));

    start_options options;
    options.frozen_time = frozen_time;
    options.env = {
        {"TALLORA_PRINTER", "cups:Office"}, {"CUPS_SERVER", where}, {"TALLORA_TIME_LIMITS", short_limits}};
    auto t = start_tallora(options);
    ASSERT_TRUE(wait_for_form(*t));
    const std::string silent = "CUPS server " + where + " not responding";

    go_to_last_field(*t);
    press(*t, k_f10);
    ASSERT_TRUE(t->wait_until(notice_shown, e2e::default_timeout, "the not-ready notice"));
    press(*t, k_esc);
    ASSERT_TRUE(
        wait_for_form(*t, 1, message_after({outcome::cancelled, "Office", 0, silent}, default_values)));

    go_to_last_field(*t);
    press(*t, k_f10);
    const std::string timed_out = message_after({outcome::failed, "Office", 0, silent}, default_values, 2);
    ASSERT_TRUE(t->wait_until([&](const e2e::terminal_session& s) { return form_shown(s, 1, timed_out); },
                              printing_limit + e2e::default_timeout, timed_out))
        << "given up by the clock";
    press(*t, k_down);
    ASSERT_TRUE(wait_for_form(*t, 2)) << "the program runs on";
    close(server);
}

// A CUPS server on a loopback port that takes connections and never says
// anything.
class silent_server {
public:
    silent_server()
    {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && listen(fd_, 8) == 0 &&
            getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            where_ = "127.0.0.1:" + std::to_string(ntohs(address.sin_port));
    }
    ~silent_server() { close(fd_); }
    silent_server(const silent_server&) = delete;
    silent_server& operator=(const silent_server&) = delete;
    const std::string& where() const { return where_; }

private:
    int fd_ = -1;
    std::string where_;
};

struct esc_moment {
    const char* name;
    bool cups; // a silent CUPS server, else a FIFO that nobody reads
    std::chrono::milliseconds after;
    bool twice;
};

const esc_moment esc_moments[] = {
    {"fifo_half_a_second", false, 500ms, false}, {"fifo_one_second", false, 1s, false},
    {"fifo_three_seconds", false, 3s, false},    {"fifo_one_second_twice", false, 1s, true},
    {"cups_half_a_second", true, 500ms, false},  {"cups_one_second", true, 1s, false},
    {"cups_three_seconds", true, 3s, false},     {"cups_one_second_twice", true, 1s, true},
};

void PrintTo(const esc_moment& c, std::ostream* out) { *out << c.name; }

class esc_while_waiting : public ::testing::TestWithParam<esc_moment> {};

// Keys typed while a job runs are the job's: an Esc at any moment of a job
// that waits gives it up (before the not-ready notice too), the form says
// so, and neither that Esc nor a second one ends the program.
TEST_P(esc_while_waiting, gives_the_job_up_once_and_leaves_the_program_running)
{
    const esc_moment& c = GetParam();
    temp_dir dir;
    const std::string fifo = dir.path() + "/printer";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
    const silent_server server;
    ASSERT_FALSE(server.where().empty());
    start_options options;
    options.frozen_time = frozen_time;
    if (c.cups)
        options.env = {{"TALLORA_PRINTER", "cups:Office"}, {"CUPS_SERVER", server.where()}};
    else
        options.env = {{"TALLORA_PRINTER", fifo}};
    auto t = start_tallora(options);
    ASSERT_TRUE(wait_for_form(*t));
    go_to_last_field(*t);

    press(*t, k_f10);
    ASSERT_TRUE(t->wait_for_text(text_row, text_col, wait_text));
    t->pump_for(c.after);
    press(*t, k_esc);
    if (c.twice) {
        t->pump_for(150ms);
        press(*t, k_esc);
    }
    const std::string reason = c.cups ? "CUPS server " + server.where() + " not responding" : "not ready";
    const std::string cancelled =
        message_after({outcome::cancelled, c.cups ? "Office" : fifo, 0, reason}, default_values);
    ASSERT_TRUE(wait_for_form(*t, 1, cancelled)) << t->dump();
    t->pump_for(700ms);
    EXPECT_FALSE(t->exited()) << "an Esc of the job reached the form";
    press(*t, k_down);
    EXPECT_TRUE(wait_for_form(*t, 2)) << "the form takes keys again";
    press(*t, k_esc);
    EXPECT_EQ(e2e::describe_status(t->wait_for_exit()), "exit 0");
}

INSTANTIATE_TEST_SUITE_P(moments, esc_while_waiting, ::testing::ValuesIn(esc_moments), case_name<esc_moment>);

// The form is back at once after an Esc gave a job up; an Esc the user
// presses again to make sure, on the form now, is still the job's and does
// not end the program. Once the grace is over, the form takes keys again.
TEST(esc_grace, a_second_esc_on_the_form_just_after_a_cancelled_job_is_dropped)
{
    temp_dir dir;
    const std::string fifo = dir.path() + "/printer";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
    // A grace long enough for a loaded machine to read the second Esc in it.
    constexpr std::chrono::milliseconds grace = 1500ms;
    auto t = start_printing_to(fifo, "esc=1500ms");
    ASSERT_TRUE(wait_for_form(*t));
    go_to_last_field(*t);

    press(*t, k_f10);
    ASSERT_TRUE(t->wait_for_text(text_row, text_col, wait_text));
    press(*t, k_esc);
    const auto pressed = std::chrono::steady_clock::now();
    const std::string cancelled = message_after({outcome::cancelled, fifo, 0, "not ready"}, default_values);
    ASSERT_TRUE(wait_for_form(*t, 1, cancelled));
    press(*t, k_esc);
    t->pump_for(std::chrono::duration_cast<std::chrono::milliseconds>(
                    grace - (std::chrono::steady_clock::now() - pressed)) +
                300ms);
    EXPECT_FALSE(t->exited()) << "the second Esc ended the program";
    EXPECT_TRUE(form_shown(*t, 1, cancelled)) << "a dropped key leaves the job's message";
    press(*t, k_down);
    EXPECT_TRUE(wait_for_form(*t, 2)) << "the form takes keys again";
    press(*t, k_esc);
    EXPECT_EQ(e2e::describe_status(t->wait_for_exit()), "exit 0");
}

// F10 and Esc in one write, to a printer that takes nothing: the Esc typed
// ahead gives the job up, as one typed during the wait would, and the
// program stays.
TEST(esc_typed_ahead_of_a_wait, gives_the_job_up_and_the_program_stays)
{
    temp_dir dir;
    const std::string fifo = dir.path() + "/printer";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
    auto t = start_printing_to(fifo, "esc=100ms");
    ASSERT_TRUE(wait_for_form(*t));
    go_to_last_field(*t);

    t->send(std::string(f10_bytes) + "\x1b");
    const std::string cancelled = message_after({outcome::cancelled, fifo, 0, "not ready"}, default_values);
    ASSERT_TRUE(wait_for_form(*t, 1, cancelled)) << "the Esc cancels the job, not the program";
    t->pump_for(300ms);
    EXPECT_FALSE(t->exited());
    press(*t, k_down);
    EXPECT_TRUE(wait_for_form(*t, 2)) << "the form takes keys again";
}

// F10 and Esc in one write, to a printer that takes the job at once: the
// Esc, known as a lone Esc only once the escape delay has passed, still
// stops the job between rows, and never reaches the form to end the program.
TEST(esc_typed_ahead_of_a_fast_job, stops_it_and_the_program_stays)
{
    temp_dir dir;
    const std::string printer = dir / "job.prn";
    auto t = start_printing_to(printer);
    ASSERT_TRUE(wait_for_form(*t));
    go_to_last_field(*t);

    t->send(std::string(f10_bytes) + "\x1b");
    const std::string stopped = message_after({outcome::appended, printer, 0, {}}, default_values, 1,
                                              worksheet::print_end::interrupted);
    ASSERT_TRUE(wait_for_form(*t, 1, stopped)) << t->dump();
    t->pump_for(300ms);
    EXPECT_FALSE(t->exited()) << "the Esc typed with F10 ended the program";
    EXPECT_EQ(read_file(printer), expected_jobs(default_values, seed_at(frozen_time), 1, 1));
}

// A directory named in UTF-8 shows as such on the message row, and a control
// character in its name as "?", never sent to the terminal raw.
TEST(print, the_message_shows_a_directory_name_as_the_user_sees_it)
{
    const struct {
        const char* directory;
        const char* shown;
    } directory_cases[] = {
        {"Arbeitsbl\u00e4tter", "Arbeitsbl\u00e4tter"},
        {"two\nlines", "two?lines"},
        // A combining accent, a zero-width space and a bidi override would
        // each take no column of their own, or turn what follows around.
        {"cafe\u0301\u200b\u202eabc", "cafe???abc"},
    };
    for (const auto& c : directory_cases) {
        temp_dir dir;
        const std::string sheets = dir / c.directory;
        ASSERT_TRUE(std::filesystem::create_directory(sheets));
        auto t = start_printing_to(sheets);
        ASSERT_TRUE(wait_for_form(*t));
        go_to_last_field(*t);
        press(*t, k_f10);
        const std::string message =
            message_after({outcome::saved, sheets + "/tallora-001.pdf", 0, {}}, default_values);
        // The end of the name, as the row shows it.
        const std::string shown(c.shown);
        ASSERT_NE(message.find(shown.substr(shown.size() - 6) + "/tallora-001.pdf"), std::string::npos)
            << message;
        ASSERT_TRUE(t->wait_until(
            [&](const e2e::terminal_session& s) {
                return s.cursor() == field_cursor(1) &&
                       s.row_text(message_row).find(message) != std::string::npos;
            },
            e2e::default_timeout, message));
        EXPECT_TRUE(std::filesystem::exists(sheets + "/tallora-001.pdf")) << c.shown;
        // The next key brings the prompt back over every column of it.
        press(*t, k_down);
        EXPECT_TRUE(wait_for_form(*t, 2)) << c.shown;
    }
}

// The frame's left and right sides on the rows from below its top to
// `last_row`.
bool frame_sides_whole(const e2e::terminal_session& t, const std::string& side, int last_row)
{
    for (int row = 1; row <= last_row; ++row)
        if (t.cell_at(row, 0).text != side || t.cell_at(row, 79).text != side)
            return false;
    return true;
}

// Characters two columns wide are counted as such: a message naming a
// directory in Japanese with an emoji fits the row, loses the middle of the
// path, shows its end, and leaves the frame as it was. Under LANG=C, where
// curses cannot send them, each shows as "?" in its two columns.
TEST(print, a_message_with_wide_characters_fits_the_row_and_leaves_the_frame_whole)
{
    const struct {
        const char* lang;
        const char* frame_side;
        const char* end; // the end of the name as the row shows it
        int last_row;    // of the frame's sides checked
    } locales[] = {
        {"C.UTF-8", "\u2551", "\u5bbf\u984c\U0001F600/tallora-001.pdf, sheet ", 23},
        // Under LANG=C this terminal shows the frame's bottom corner wrapped
        // onto a row of its own from the start, whatever the message: the
        // rows down to the message row are checked.
        {"C", "\u2502", "? ? ? /tallora-001.pdf, sheet ", message_row},
    };
    std::string name;
    for (int i = 0; i < 20; ++i)
        name += "\u5bbf\u984c"; // homework
    name += "\U0001F600";
    for (const auto& l : locales) {
        SCOPED_TRACE(l.lang);
        temp_dir dir;
        const std::string sheets = dir / name;
        ASSERT_TRUE(std::filesystem::create_directory(sheets));
        start_options options;
        options.frozen_time = frozen_time;
        options.env = {{"TALLORA_PRINTER", sheets}, {"LANG", l.lang}, {"LC_ALL", l.lang}};
        auto t = start_tallora(options);
        ASSERT_TRUE(wait_for_form(*t));
        go_to_last_field(*t);
        press(*t, k_f10);
        ASSERT_TRUE(t->wait_until(
            [&](const e2e::terminal_session& s) {
                return s.cursor() == field_cursor(1) &&
                       s.row_text(message_row).find(l.end) != std::string::npos;
            },
            e2e::default_timeout, "the name's end on the message row"));
        EXPECT_TRUE(std::filesystem::exists(sheets + "/tallora-001.pdf"));

        EXPECT_TRUE(frame_sides_whole(*t, l.frame_side, l.last_row));
        const std::string row = t->row_text(message_row);
        EXPECT_NE(row.find("Printed to " + dir.path().substr(0, 10)), std::string::npos) << row;
        EXPECT_NE(row.find("..."), std::string::npos) << row;
        // The message ends on screen column 77, the last that the row shows,
        // with the seed of the sheet.
        const std::string seed = std::to_string(seed_at(frozen_time));
        EXPECT_EQ(t->cell_at(message_row, 77).text, seed.substr(seed.size() - 1)) << row;
        EXPECT_NE(row.find(l.end + seed), std::string::npos) << row;
        EXPECT_EQ(t->cell_at(message_row, 78).text, " ") << row;

        // The next key brings the prompt back over every column of the message.
        press(*t, k_down);
        ASSERT_TRUE(wait_for_form(*t, 2));
        EXPECT_TRUE(frame_sides_whole(*t, l.frame_side, l.last_row));
    }
}

} // namespace
