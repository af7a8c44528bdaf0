// The preview in the terminals people use, not only in libvterm: in a real
// tmux too, with the TERM a user there has. Every screen of every page and of
// the answer key, scrolled down with PgDn and back up with PgUp, shows the
// lines the paper shows, in a whole frame; Esc leaves the form as it was.
#include "printing/printer.h"
#include "render/page_model.h"
#include "run/run.h"
#include "tallora_fixture.h"
#include "test_support/options.h"
#include "test_support/render.h"
#include "tmux_session.h"
#include "worksheet/sheet.h"
#include "worksheet/worksheet_pages.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace tallora_e2e;

// The preview's window over the form: its frame from row 2 to the last row,
// its status row, 18 lines of the sheets, its help row and a blank row.
constexpr int frame_top = 2;
constexpr int lines_top = 4;
constexpr int lines_shown = 18;
constexpr int frame_bottom = 24;
constexpr int inside = 78; // columns between the frame's sides

// What the preview must show of a sheet, from the paper the sheet's bytes
// print: each sheet's lines, a divider before every sheet but the first,
// and above the lines the two rows a PDF sets above them (the name line or
// "Answer key", and the title).
class expected_preview {
public:
    explicit expected_preview(const worksheet::sheet& sheet)
        : pages_(static_cast<int>(sheet.pages.size())),
          paper_(render::interpret(worksheet::sheet_bytes(sheet))),
          label_(*run::label_for({{sheet.options, sheet.seed, 1}, {}}, sheet, 1))
    {
        for (int s = 0; s < static_cast<int>(paper_.pages.size()); ++s) {
            if (s > 0)
                rows_.push_back({s, divider});
            rows_.push_back({s, heading});
            rows_.push_back({s, title});
            for (int line = 0; line < render::form_lines; ++line)
                rows_.push_back({s, line});
        }
        seed_ = sheet.seed;
    }

    int last_top() const { return std::max(0, static_cast<int>(rows_.size()) - lines_shown); }

    // The first difference between `screen` and the preview scrolled to
    // row `top`, or "" when there is none.
    std::string difference(const e2e::screen_image& screen, int top) const
    {
        const auto differs = [](int row, const std::string& want, const std::string& got) {
            return "row " + std::to_string(row) + ": want \"" + want + "\", got \"" + got + "\"";
        };
        for (int row = frame_top; row <= frame_bottom; ++row) {
            const std::string left = row == frame_top ? "╔" : row == frame_bottom ? "╚" : "║";
            const std::string right = row == frame_top ? "╗" : row == frame_bottom ? "╝" : "║";
            const std::string sides = screen.text(row, 0, 1) + screen.text(row, 79, 1);
            if (sides != left + right)
                return differs(row, left + "..." + right, screen.row_text(row));
        }
        std::vector<std::pair<int, std::string>> rows = {{preview_status_row, status(top)}};
        for (int i = 0; i < lines_shown; ++i)
            rows.push_back({lines_top + i, line(top + i)});
        rows.push_back({preview_help_row + 1, std::string(inside, ' ')});
        for (const auto& [row, want] : rows) {
            const std::string got = screen.text(row, 1, inside);
            if (got != want)
                return differs(row, want, got);
        }
        // The help row's words are the program's; it must be there, whole.
        if (!screen.text(preview_help_row, 1, inside).starts_with(" Up Down PgUp PgDn"))
            return differs(preview_help_row, " Up Down PgUp PgDn ...", screen.row_text(preview_help_row));
        std::string bottom = "╚";
        for (int i = 0; i < inside; ++i)
            bottom += "═";
        bottom += "╝";
        if (screen.row_text(frame_bottom) != bottom)
            return differs(frame_bottom, bottom, screen.row_text(frame_bottom));
        return "";
    }

private:
    static constexpr int divider = -1; // before the sheet
    static constexpr int heading = -2;
    static constexpr int title = -3;

    struct sheet_row {
        int sheet;
        int line; // a line of the paper, or one of the rows above
    };

    std::string sheet_name(int index) const
    {
        return index < pages_ ? "Page " + std::to_string(index + 1) + " of " + std::to_string(pages_)
                              : "Answer key";
    }

    std::string status(int top) const
    {
        std::string text = " Sheet " + std::to_string(seed_) + "   " +
                           sheet_name(rows_[static_cast<std::size_t>(top)].sheet);
        text.resize(inside, ' ');
        return text;
    }

    // A line as the paper has it, column for column: a double-width
    // character where it starts, the column it also covers blank. The
    // window shows the first 78 of the 80.
    std::string line(int index) const
    {
        const sheet_row& r = rows_[static_cast<std::size_t>(index)];
        if (r.line == heading || r.line == title) {
            std::string text = r.line == heading ? printing::heading_text(label_, r.sheet) : label_.title;
            text.resize(inside, ' ');
            return text;
        }
        if (r.line == divider) {
            const std::string name = " " + sheet_name(r.sheet) + " ";
            std::string text(inside, '-');
            text.replace((inside - name.size()) / 2, name.size(), name);
            return text;
        }
        std::string text = test_support::line_text(paper_.pages[static_cast<std::size_t>(r.sheet)], r.line);
        text.resize(inside, ' ');
        return text;
    }

    int pages_;
    render::page_model paper_;
    printing::sheet_label label_;
    std::vector<sheet_row> rows_;
    std::uint32_t seed_ = 0;
};

// The same keys and the same look at the screen, in libvterm or in tmux.
class terminal_under_test {
public:
    virtual ~terminal_under_test() = default;
    virtual void press(const key& k) = 0;
    virtual bool wait_until(const std::function<bool(const e2e::screen_image&)>& done,
                            const std::string& what) = 0;
};

class in_libvterm : public terminal_under_test {
public:
    explicit in_libvterm(const start_options& options) : t_(start_tallora(options)) {}
    void press(const key& k) override { tallora_e2e::press(*t_, k); }
    bool wait_until(const std::function<bool(const e2e::screen_image&)>& done,
                    const std::string& what) override
    {
        return t_->wait_until([&](const e2e::terminal_session& s) { return done(s.image()); },
                              e2e::default_timeout, what);
    }

private:
    std::unique_ptr<e2e::terminal_session> t_;
};

class in_tmux : public terminal_under_test {
public:
    in_tmux(const std::string& tmux, const start_options& options) : t_(tmux, session_of(options)) {}
    bool started() const { return t_.started(); }
    const std::string& error() const { return t_.error(); }
    void press(const key& k) override
    {
        // tmux's names for the keys the test presses.
        static const std::pair<std::string_view, const char*> names[] = {
            {"F2", "F2"}, {"PgDn", "NPage"}, {"PgUp", "PPage"}, {"Esc", "Escape"}};
        for (const auto& [ours, theirs] : names)
            if (ours == k.name)
                return t_.send_key(theirs);
        ADD_FAILURE() << "no tmux name for the key " << k.name;
    }
    bool wait_until(const std::function<bool(const e2e::screen_image&)>& done,
                    const std::string& what) override
    {
        return t_.wait_until(done, e2e::default_timeout, what);
    }

private:
    static e2e::session_options session_of(const start_options& options)
    {
        e2e::session_options o;
        o.argv = {TALLORA_BINARY};
        o.argv.insert(o.argv.end(), options.args.begin(), options.args.end());
        o.rows = options.rows;
        o.cols = options.cols;
        o.term = options.term;
        o.env = options.env;
        return o;
    }

    e2e::tmux_session t_;
};

struct terminal_case {
    const char* name;
    bool tmux;
    const char* term; // what the program finds in TERM
};

struct sheet_case {
    const char* name;
    const char* shown; // the form's values: operation, 2 pages, 2 and 2 digits, ..., large
};

const terminal_case terminal_cases[] = {
    {"libvterm", false, "xterm-256color"},
    {"tmux_with_tmux_256color", true, "tmux-256color"},
    {"tmux_with_xterm_256color", true, "xterm-256color"},
};

// Division has underscores struck over its numbers; double width is where
// full-width characters once went wrong.
const sheet_case sheet_cases[] = {
    {"division_normal_width", "/222YYYN"},
    {"division_double_width", "/222YYYY"},
    {"addition_double_width", "+222YYYY"},
};

using preview_case = std::tuple<terminal_case, sheet_case>;

class preview_in_terminals : public testing::TestWithParam<preview_case> {};

void PrintTo(const terminal_case& c, std::ostream* out) { *out << c.name; }
void PrintTo(const sheet_case& c, std::ostream* out) { *out << c.name; }

bool clock_cell(int row, int col) { return row == 1 && ((col >= 2 && col <= 9) || (col >= 70 && col <= 77)); }

// The cells, but the clock's, that `after` shows otherwise than `before`,
// and the cursor if it moved; "" when they look the same.
std::string changes(const e2e::screen_image& before, const e2e::screen_image& after)
{
    if (after.rows != before.rows || after.cols != before.cols)
        return "the screen changed size";
    std::string out;
    int changed = 0;
    for (int row = 0; row < before.rows; ++row)
        for (int col = 0; col < before.cols; ++col) {
            if (clock_cell(row, col) || (after.char_at(row, col) == before.char_at(row, col) &&
                                         after.style_at(row, col) == before.style_at(row, col)))
                continue;
            if (++changed <= 8)
                out += "row " + std::to_string(row) + ", column " + std::to_string(col) + ": \"" +
                       before.char_at(row, col) + "\" " + before.style_at(row, col) + " became \"" +
                       after.char_at(row, col) + "\" " + after.style_at(row, col) + "\n";
        }
    if (changed > 8)
        out += std::to_string(changed - 8) + " more cells\n";
    if (!(after.cursor == before.cursor))
        out += "the cursor moved\n";
    return out;
}

TEST_P(preview_in_terminals, every_screen_shows_the_paper_and_esc_leaves_the_form_as_it_was)
{
    const auto& [terminal, sheet_values] = GetParam();
    const std::string shown = sheet_values.shown;
    start_options options;
    options.term = terminal.term;
    options.args = {"--seed",  std::to_string(preview_seed), "--operation", std::string(1, shown[0]),
                    "--pages", std::string(1, shown[1]),     "--large",     shown[7] == 'Y' ? "y" : "n"};
    temp_dir dir;
    options.env = {{"TALLORA_PRINTER", dir / "job.prn"}};

    std::unique_ptr<terminal_under_test> t;
    if (terminal.tmux) {
        const std::optional<std::string> tmux = e2e::find_tmux();
        if (!tmux)
            GTEST_SKIP()
                << "tmux is not installed (not found along PATH): the preview is tested in libvterm only";
        auto session = std::make_unique<in_tmux>(*tmux, options);
        ASSERT_TRUE(session->started()) << "tmux did not start a session: " << session->error();
        t = std::move(session);
    } else {
        t = std::make_unique<in_libvterm>(options);
    }

    e2e::screen_image before;
    ASSERT_TRUE(t->wait_until(
        [&](const e2e::screen_image& s) {
            before = s;
            return form_shown(s);
        },
        "the form"));
    ASSERT_EQ(values(before), shown);

    const expected_preview preview(
        worksheet::make_sheets({test_support::options_from(shown), preview_seed, 1})[0]);
    std::string difference;
    const auto shows = [&](int top) {
        return t->wait_until(
            [&](const e2e::screen_image& s) { return (difference = preview.difference(s, top)).empty(); },
            "the preview from row " + std::to_string(top));
    };
    t->press(k_f2);
    int top = 0;
    ASSERT_TRUE(shows(top)) << difference;
    while (top < preview.last_top()) {
        t->press(k_page_down);
        top = std::min(preview.last_top(), top + lines_shown);
        ASSERT_TRUE(shows(top)) << "after PgDn: " << difference;
    }
    while (top > 0) {
        t->press(k_page_up);
        top = std::max(0, top - lines_shown);
        ASSERT_TRUE(shows(top)) << "after PgUp: " << difference;
    }

    t->press(k_esc);
    std::string changed;
    EXPECT_TRUE(t->wait_until(
        [&](const e2e::screen_image& s) {
            changed = changes(before, s);
            return changed.empty();
        },
        "the form as it was before the preview"))
        << changed;
}

INSTANTIATE_TEST_SUITE_P(preview, preview_in_terminals,
                         testing::Combine(testing::ValuesIn(terminal_cases), testing::ValuesIn(sheet_cases)),
                         [](const testing::TestParamInfo<preview_case>& p) {
                             return std::string(std::get<0>(p.param).name) + "_" + std::get<1>(p.param).name;
                         });

} // namespace
