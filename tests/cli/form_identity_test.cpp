// The same jobs whichever way they are made: for a seed and options, the
// form started with --seed, the options typed and F10 pressed K times gives
// the printer exactly the bytes of `tallora print --seed N ... --count K -o -`,
// and both are the bytes the worksheet library makes from that generator
// state. Seeds above 16 bits count: the form's clock never gives them.
#include "form/print_message.h"
#include "keys/pc_key.h"
#include "options/settings.h"
#include "run_program.h"
#include "tallora_fixture.h"
#include "test_support/fake_ports.h"
#include "test_support/files.h"
#include "test_support/options.h"
#include "worksheet/random.h"
#include "worksheet/sheet.h"
#include "worksheet/worksheet_pages.h"

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace {

using test_support::options_from;

using namespace tallora_e2e;
using cli_test::run_result;
using cli_test::run_tallora;
using cli_test::words;
using test_support::read_file;

struct same_jobs {
    const char* name;
    std::uint32_t seed;
    const char* typed; // on the form, from field 1
    const char* shown; // the eight values the keys leave
    const char* args;  // the same options for `tallora print`
    int count;
};

const same_jobs cases[] = {
    {"seed_0_defaults", 0, "", "+122YYYY", "", 1},
    {"seed_1_addition_without_carries_two_jobs", 1, "+222n", "+222NYYY", "--pages 2 --carry N", 2},
    {"seed_65535_subtraction_without_borrowing", 65535, "-133nN", "-133YNYN",
     "--operation - --digits 3,3 --borrow n --large N", 1},
    // 65536 and 0 share their low 16 bits.
    {"seed_65536_division_without_remainders", 65536, "/231nn", "/231YYNN",
     "--operation / --pages 2 --digits 3,1 --remainder n --large n", 1},
    {"seed_1812433253_multiplication_three_jobs", 1812433253, "*342y", "*342YYYY",
     "--operation x --pages 3 --digits 4,2", 3},
    {"seed_4294967295_division_nine_pages", 4294967295u, "/944yn", "/944YYYN",
     "--operation / --pages 9 --digits 4,4 --remainder y --large n", 2},
};

void PrintTo(const same_jobs& c, std::ostream* out) { *out << c.name; }

std::string library_jobs(std::string_view shown, std::uint32_t seed, int count)
{
    std::string bytes;
    for (const worksheet::sheet& sheet : worksheet::make_sheets({options_from(shown), seed, count}))
        bytes += worksheet::sheet_bytes(sheet);
    return bytes;
}

std::string form_jobs(const same_jobs& c, const std::string& printer)
{
    start_options options;
    options.args = {"--seed", std::to_string(c.seed)};
    options.env = {{"TALLORA_PRINTER", printer}};
    auto t = start_tallora(options);
    EXPECT_TRUE(wait_for_form(*t));
    for (char key : std::string_view(c.typed))
        press(*t, ch(static_cast<unsigned char>(key)));
    EXPECT_TRUE(t->wait_until([&](const e2e::terminal_session& s) { return values(s) == c.shown; },
                              e2e::default_timeout, std::string("the values ") + c.shown));
    const std::vector<worksheet::sheet> sheets =
        worksheet::make_sheets({options_from(c.shown), c.seed, c.count});
    for (const worksheet::sheet& sheet : sheets) {
        // From the last field, the cursor's return to the first shows the job is over.
        press(*t, k_end);
        EXPECT_TRUE(t->wait_for_cursor(field_cursor(8)));
        press(*t, k_f10);
        const std::string message =
            form::print_job_message({printing::job_report::outcome::appended, printer, 0, {}}, sheet.seed);
        EXPECT_TRUE(wait_for_form(*t, 1, message)) << "after the sheet of seed " << sheet.seed;
    }
    press(*t, k_esc);
    t->wait_for_exit();
    return read_file(printer);
}

class form_and_command_line : public ::testing::TestWithParam<same_jobs> {};

TEST_P(form_and_command_line, make_the_same_bytes)
{
    const same_jobs& c = GetParam();
    temp_dir dir;
    const std::string from_form = form_jobs(c, dir / "printer.prn");

    const run_result run = run_tallora({words("print --seed " + std::to_string(c.seed) + " " + c.args +
                                              " --count " + std::to_string(c.count) + " -o -"),
                                        dir.path()});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string want = library_jobs(c.shown, c.seed, c.count);
    EXPECT_FALSE(want.empty());
    EXPECT_TRUE(from_form == want) << "the form: " << from_form.size() << " bytes, want " << want.size();
    EXPECT_TRUE(run.out == want) << "tallora print: " << run.out.size() << " bytes, want " << want.size();
}

INSTANTIATE_TEST_SUITE_P(seeds, form_and_command_line, ::testing::ValuesIn(cases),
                         cli_test::case_name<same_jobs>);

} // namespace
