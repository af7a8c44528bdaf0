/*
 * Checks the wording that describes a print job and the command that reproduces it. A table of
 * option strings drives the parameterised tests: each string becomes options, and the subject,
 * title and command made from them are compared with the expected text or with the job itself. The
 * command tests are round trips, which build the command, split it into words, parse them and
 * compare the parsed line with what went in. A given title may need quoting, so that test lets a
 * real shell do the splitting, while the others split at blanks.
 */
#include "run/command_line.h"
#include "run/job_description.h"
#include "test_support/command.h"
#include "test_support/files.h"
#include "test_support/options.h"

#include <cstdint>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace run;
using test_support::options_from;

struct described_job {
    // The option string holds the operation, pages, first digits, second digits and four Y/N
    // fields: "/342YYNY" is division, 3 pages, 4-digit by 2-digit, and its third Y/N field, N,
    // gives "no remainders".
    const char* shown;
    int count;
    // The rows include 0 and 4294967295, the two ends of the 32-bit range, so a seed read back
    // through a signed or narrower type would fail.
    std::uint32_t seed;
    const char* subject;
    const char* title; // above the problems: no counts of pages or jobs
};

// Only the operation's own rule is named, whatever the other Y/N fields hold.
const described_job described_jobs[] = {
    {"+122YYYY", 1, 0, "Addition, 1 page, 2-digit by 2-digit, with carries",
     "Addition, 2-digit by 2-digit, with carries"},
    {"+122NYYY", 1, 1, "Addition, 1 page, 2-digit by 2-digit, no carries",
     "Addition, 2-digit by 2-digit, no carries"},
    {"-433YNYY", 1, 65536, "Subtraction, 4 pages, 3-digit by 3-digit, no borrowing",
     "Subtraction, 3-digit by 3-digit, no borrowing"},
    {"-911NYNN", 2, 7, "Subtraction, 9 pages, 1-digit by 1-digit, with borrowing, 2 jobs",
     "Subtraction, 1-digit by 1-digit, with borrowing"},
    {"*214NNNN", 30, 4294967295u, "Multiplication, 2 pages, 1-digit by 4-digit, 30 jobs",
     "Multiplication, 1-digit by 4-digit"},
    {"/342YYNY", 1, 1812433253, "Division, 3 pages, 4-digit by 2-digit, no remainders",
     "Division, 4-digit by 2-digit, no remainders"},
    {"/342NNYN", 999, 12, "Division, 3 pages, 4-digit by 2-digit, with remainders, 999 jobs",
     "Division, 4-digit by 2-digit, with remainders"},
};

// GoogleTest finds this by its name and the argument's namespace and uses it to show the
// parameter, as in "+122YYYY x1", in place of a dump of the struct's bytes.
void PrintTo(const described_job& j, std::ostream* out) { *out << j.shown << " x" << j.count; }

// Only the TEST_P cases run on this fixture. The plain TESTs of the same name run once each,
// outside the table.
class job_description : public ::testing::TestWithParam<described_job> {};

TEST_P(job_description, subject_says_the_job_in_words)
{
    const described_job& j = GetParam();
    EXPECT_EQ(job_subject(options_from(j.shown), j.count), j.subject);
}

TEST_P(job_description, title_says_what_the_sheet_practises)
{
    const described_job& j = GetParam();
    EXPECT_EQ(job_title(options_from(j.shown)), j.title);
}

// Splits at single blanks with no regard for quotes, so it suits only commands whose words hold no
// blank. The pointers returned point into `words`, which must start empty and then outlive them
// unchanged.
std::vector<const char*> argv_of(const std::string& command, std::vector<std::string>& words)
{
    std::size_t start = 0;
    while (start < command.size()) {
        const std::size_t blank = command.find(' ', start);
        const std::size_t end = blank == std::string::npos ? command.size() : blank;
        words.push_back(command.substr(start, end - start));
        // Steps over the blank. For "a bc" the starts are 0, 2 and 5, and 5 is past the size of 4,
        // which ends the loop.
        start = end + 1;
    }
    // The pointers are taken only after the last push_back, since a growing vector moves its
    // strings and would leave earlier pointers dangling.
    std::vector<const char*> argv;
    for (const std::string& word : words)
        argv.push_back(word.c_str());
    return argv;
}

// The Keywords command, read back by the program's own parser, asks for the
// same job: every value that shapes it, the seed and the count.
TEST_P(job_description, command_reads_back_as_the_same_job)
{
    const described_job& j = GetParam();
    const options::worksheet_options options = options_from(j.shown);
    const std::string command = reproducing_command({options, j.seed, j.count});
    std::vector<std::string> words;
    const std::vector<const char*> argv = argv_of(command, words);
    const parsed_command_line parsed = parse_command_line(static_cast<int>(argv.size()), argv.data());
    ASSERT_EQ(parsed.error, "") << command;
    EXPECT_EQ(parsed.line.mode, run_mode::print);
    EXPECT_TRUE(parsed.line.seed_given);
    EXPECT_EQ(parsed.line.recipe.seed, j.seed);
    EXPECT_EQ(parsed.line.recipe.count, j.count);
    const options::worksheet_options& read = parsed.line.recipe.options;
    // Compares the five fields that shape any job. The Y/N rule that matters to the operation is
    // checked through the subject below, so the other Y/N fields may differ.
    const auto shaping = [](const options::worksheet_options& o) {
        return std::string{o.operation, o.pages, o.digits1, o.digits2, o.print_large};
    };
    EXPECT_EQ(shaping(read), shaping(options)) << command;
    EXPECT_EQ(job_subject(read, j.count), j.subject) << command;
    EXPECT_EQ(words.at(0), "tallora");
}

INSTANTIATE_TEST_SUITE_P(jobs, job_description, ::testing::ValuesIn(described_jobs));

// The words a POSIX shell makes of `command`, one a line.
std::vector<std::string> shell_words(const std::string& command)
{
    // The command goes into a script file, so its own quotes need no second layer of quoting. "$@"
    // keeps each word whole and printf repeats its format for each one, so a word holding a
    // newline would come back as two.
    test_support::temp_dir dir;
    test_support::write_file(dir / "words.sh", "set -- " + command + "\nprintf '%s\\n' \"$@\"\n");
    int status = -1;
    std::istringstream lines(test_support::command_output("sh '" + dir / "words.sh" + "'", &status));
    EXPECT_EQ(status, 0) << command;
    std::vector<std::string> words;
    for (std::string word; std::getline(lines, word);)
        words.push_back(word);
    return words;
}

// A title given for the sheets follows the command as --title, and a shell
// gives it back to the parser whole, whatever it holds.
TEST(job_description, command_carries_a_given_title_quoted_for_a_shell)
{
    // Each title tries a different hazard: blanks, both kinds of quote, text a shell would expand,
    // a lone quote, a leading dash the parser could take for an option, and letters outside ASCII.
    const std::string titles[] = {
        "Week3", "Times tables, week 3", "Don't \"panic\"",       "$HOME `id` $(id) \\ *.pdf ; & | < > # ~",
        "'",     "-starts-with-a-dash",  "Αριθμητική — Сложение",
    };
    for (const std::string& title : titles) {
        run::layout paper;
        paper.title = title;
        const std::string command = reproducing_command({options_from("/342YYNY"), 7, 2}, paper);
        const std::vector<std::string> words = shell_words(command);
        std::vector<const char*> argv;
        for (const std::string& word : words)
            argv.push_back(word.c_str());
        const parsed_command_line parsed = parse_command_line(static_cast<int>(argv.size()), argv.data());
        ASSERT_EQ(parsed.error, "") << command;
        EXPECT_EQ(parsed.line.title, title) << command;
        EXPECT_EQ(parsed.line.recipe.seed, 7u) << command;
        EXPECT_EQ(parsed.line.recipe.count, 2) << command;
    }
    EXPECT_EQ(reproducing_command({options_from("/342YYNY"), 7, 2}).find("--title"), std::string::npos);
}

// Where the keys go and two-sided printing are in the command too, and read
// back; the default layout adds nothing to it.
TEST(job_description, command_reads_back_as_the_same_layout)
{
    const worksheet::recipe recipe{options_from("/342YYNY"), 7, 30};
    const std::string plain = reproducing_command(recipe);
    const layout layouts[] = {{true, keys_place::after, false, {}},
                              {true, keys_place::end, false, {}},
                              {true, keys_place::apart, true, {}},
                              {true, keys_place::after, true, {}}};
    for (const layout& paper : layouts) {
        const std::string command = reproducing_command(recipe, paper);
        EXPECT_EQ(command.substr(0, plain.size()), plain);
        // Works in both directions: a default layout that adds words fails, and so does any other
        // layout that adds none.
        EXPECT_EQ(command == plain, paper == layout{});
        std::vector<std::string> words;
        const std::vector<const char*> argv = argv_of(command, words);
        const parsed_command_line parsed = parse_command_line(static_cast<int>(argv.size()), argv.data());
        ASSERT_EQ(parsed.error, "") << command;
        EXPECT_EQ(parsed.line.keys, paper.keys) << command;
        EXPECT_EQ(parsed.line.duplex, paper.duplex) << command;
        EXPECT_EQ(parsed.line.recipe, recipe) << command;
    }
}

TEST(job_description, pdf_information_names_tallora_and_its_version)
{
    const printing::document_info info = job_document_info({options_from("+122YYYY"), 5, 1});
    EXPECT_EQ(info.title, "Tallora worksheets");
    EXPECT_EQ(info.creator, "Tallora " TALLORA_VERSION);
    EXPECT_EQ(info.keywords, reproducing_command({options_from("+122YYYY"), 5, 1}));
    EXPECT_EQ(job_document_info({options_from("+122YYYY"), 5, 1}, {}, true).title, "Tallora answer keys");
}

} // namespace
