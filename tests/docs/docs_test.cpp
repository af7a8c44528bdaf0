// The manual pages pass mandoc's lint and name every option the program
// takes; the bash completions offer the options and their values.
#include "options/settings.h"
#include "run/environment.h"
#include "test_support/command.h"

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/wait.h>

namespace {

struct command_result {
    int status = -1;
    std::string text; // standard output and standard error
};

command_result run(const std::string& command)
{
    command_result out;
    // The redirection applies to the last command in the string, so a caller passes either a
    // single command or a whole script wrapped in bash -c, whose errors then all land in `text`.
    out.text = test_support::command_output(command + " 2>&1", &out.status);
    return out;
}

const std::string docs = SOURCE_DIR "/docs/";
const std::string completions = SOURCE_DIR "/completion/";

TEST(man_pages, pass_mandoc_lint)
{
    for (const char* page : {"tallora.1", "tallora-pdf.1"}) {
        // Style remarks such as a cross-reference to a page not installed
        // here are left out.
        const command_result lint = run("mandoc -T lint -W warning " + docs + page);
        EXPECT_EQ(lint.status, 0) << page;
        EXPECT_EQ(lint.text, "") << page;
    }
}

struct program_case {
    const char* binary;
    const char* page;
    int options; // long options in its usage text, at least
};

const program_case program_cases[] = {
    {TALLORA_BINARY, "tallora.1", 13},
    {TALLORA_PDF_BINARY, "tallora-pdf.1", 4},
};

void PrintTo(const program_case& c, std::ostream* out) { *out << c.page; }

class man_page : public ::testing::TestWithParam<program_case> {};

// Every long option in a program's usage text (--help) is described in its
// manual page.
TEST_P(man_page, describes_every_option_of_the_usage_text)
{
    const program_case& c = GetParam();
    const command_result help = run(std::string(c.binary) + " --help");
    ASSERT_EQ(help.status, 0);
    // The page is rendered wide so that an option is less likely to be broken over two lines,
    // where the search below would miss it.
    const command_result page = run("MANWIDTH=200 man -l " + docs + c.page);
    ASSERT_EQ(page.status, 0) << page.text;
    std::size_t at = 0;
    int options = 0;
    while ((at = help.text.find("--", at)) != std::string::npos) {
        // An option ends at the first of these characters: `--paper=NAME` gives `--paper`, and the
        // search goes on at the `=`. An option that closes the text gives npos here; substr then
        // takes the rest and the next find ends the loop.
        const std::size_t end = help.text.find_first_of(" =,|\n", at);
        const std::string option = help.text.substr(at, end - at);
        at = end;
        if (option.size() <= 2)
            continue;
        ++options;
        EXPECT_NE(page.text.find(option), std::string::npos) << option << " is not in " << c.page;
    }
    // Without this floor a usage text with no options in it would pass with nothing looked at.
    // Mentions are counted, so an option named twice in the text counts twice.
    EXPECT_GE(options, c.options);
}

INSTANTIATE_TEST_SUITE_P(programs, man_page, ::testing::ValuesIn(program_cases));

// Every variable of the environment table is in --help and in the manual
// page's ENVIRONMENT section.
TEST(man_page_environment, names_every_variable_the_program_reads)
{
    const command_result help = run(std::string(TALLORA_BINARY) + " --help");
    ASSERT_EQ(help.status, 0);
    const command_result page = run("MANWIDTH=200 man -l " + docs + "tallora.1");
    ASSERT_EQ(page.status, 0) << page.text;
    // The newlines on both sides pick the heading, alone on its line, and not the word in running
    // text.
    const std::size_t section = page.text.find("\nENVIRONMENT\n");
    ASSERT_NE(section, std::string::npos);
    // The section is taken to end where FILES starts, so the page must keep that order. With no
    // FILES heading the length, npos - section, exceeds what is left and substr stops at the end
    // of the page.
    const std::string environment = page.text.substr(section, page.text.find("\nFILES\n") - section);
    for (std::size_t i = 0; i < run::environment_variable_count; ++i) {
        const std::string name = run::environment_variables[i].name;
        // Two blanks before and one after tie the name to an indented entry, so a longer name that
        // merely contains it doesn't count.
        EXPECT_NE(help.text.find("  " + name + " "), std::string::npos) << name << " is not in --help";
        EXPECT_NE(environment.find(name), std::string::npos) << name << " is not in ENVIRONMENT";
    }
}

struct completion_case {
    const char* script;
    const char* function;
    const char* words; // the command line so far; the last word is being completed
    const char* replies;
};

// The words are pasted into a bash array, so a closing "" stands for an empty last word: the
// cursor after a blank, with nothing typed yet.
const completion_case completion_cases[] = {
    {"tallora", "_tallora", "tallora pr", "print"},
    {"tallora", "_tallora", "tallora se", "serve"},
    {"tallora", "_tallora", "tallora serve --",
     "--listen --printers --allow-host --token-secret-file --help"},
    {"tallora", "_tallora", "tallora serve --printers n", "none"},
    {"tallora", "_tallora", "tallora --",
     "--operation --pages --digits --carry --borrow --remainder --large --seed --no-label --keys --duplex "
     "--help "
     "--version"},
    {"tallora", "_tallora", "tallora print --keys \"\"", "after end apart"},
    {"tallora", "_tallora", "tallora --du", "--duplex"},
    {"tallora", "_tallora", "tallora --pages 3 --ca", "--carry"},
    {"tallora", "_tallora", "tallora print --co", "--count"},
    {"tallora", "_tallora", "tallora print --ti", "--title"},
    {"tallora", "_tallora", "tallora print --title \"\"", ""},
    {"tallora", "_tallora", "tallora print --large \"\"", "y n"},
    {"tallora", "_tallora", "tallora print --operation=", "+ - x /"},
    {"tallora", "_tallora", "tallora print --digits 4", "4,1 4,2 4,3 4,4"},
    {"tallora-pdf", "_tallora_pdf", "tallora-pdf --pa", "--paper"},
    {"tallora-pdf", "_tallora_pdf", "tallora-pdf --", "--output --paper --help --version"},
    {"tallora-pdf", "_tallora_pdf", "tallora-pdf --paper le", "letter legal ledger"},
    {"tallora-pdf", "_tallora_pdf", "tallora-pdf -o out.pdf --paper=Co", "Comm10"},
};

void PrintTo(const completion_case& c, std::ostream* out) { *out << c.words; }

class bash_completion : public ::testing::TestWithParam<completion_case> {};

TEST_P(bash_completion, offers_the_options_and_their_values)
{
    const completion_case& c = GetParam();
    // The programs are found where they were built, as on the PATH once
    // installed.
    const std::string script = "PATH=\"$(dirname " TALLORA_PDF_BINARY "):$PATH\"; "
                               "source /usr/share/bash-completion/bash_completion; source " +
                               completions + c.script + "; COMP_WORDS=(" + c.words +
                               "); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); COMP_LINE=\"${COMP_WORDS[*]}\"; "
                               "COMP_POINT=${#COMP_LINE}; " +
                               c.function + "; echo \"${COMPREPLY[*]}\"";
    // The single quotes hand the script to bash untouched, so `$` and the double quotes are read
    // there; nothing put into the script, paths included, may contain a single quote.
    const command_result out = run("bash -c '" + script + "'");
    EXPECT_EQ(out.status, 0) << out.text;
    EXPECT_EQ(out.text, std::string(c.replies) + "\n");
}

INSTANTIATE_TEST_SUITE_P(words, bash_completion, ::testing::ValuesIn(completion_cases));

// What the completion offers after `words`, as one line.
std::string completed(const std::string& words)
{
    // Sets by hand what bash gives a completion function: for `tallora print --` COMP_WORDS has
    // three words, COMP_CWORD is 2, the index of the last, and COMP_POINT puts the cursor at the
    // end of the line.
    const std::string script = "source /usr/share/bash-completion/bash_completion; source " + completions +
                               "tallora; COMP_WORDS=(" + words +
                               "); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); COMP_LINE=\"${COMP_WORDS[*]}\"; "
                               "COMP_POINT=${#COMP_LINE}; _tallora; echo \"${COMPREPLY[*]}\"";
    return run("bash -c '" + script + "'").text;
}

// Every worksheet option of the option table is offered, with the values
// the table lists for it; an option of several fields takes them joined by
// commas, every combination.
TEST(bash_completion, follows_the_option_table)
{
    const std::string flags = std::string(" ").append(completed("tallora print --"));
    for (int number = 1; number <= options::field_count; ++number) {
        const options::option_field& field = options::field(number);
        const std::string flag = std::string("--") + field.flag;
        EXPECT_NE(flags.find(" " + flag + " "), std::string::npos) << flag << " is not offered";
        // Fields that share a flag must stand next to each other in the table: the first of them
        // checks the whole option and the later ones are passed over. `number > 1` keeps field 0
        // from being asked for.
        if (number > 1 && std::string(options::field(number - 1).flag) == field.flag)
            continue;
        std::vector<std::string> values{""};
        for (int part = number;
             part <= options::field_count && std::string(options::field(part).flag) == field.flag; ++part) {
            std::vector<std::string> longer;
            std::string choices = options::field(part).choices;
            // Two fields with the choices `1 2` each turn the empty start into 1 and 2, then into
            // 1,1 1,2 2,1 2,2: the last field varies fastest, and the completion must offer that
            // same order.
            for (const std::string& start : values) {
                std::size_t at = 0;
                while (at < choices.size()) {
                    // The last choice has no blank after it, so npos is cut to the length; `at`
                    // then lands one past it and ends the loop.
                    const std::size_t end = std::min(choices.find(' ', at), choices.size());
                    longer.push_back(start + (start.empty() ? "" : ",") + choices.substr(at, end - at));
                    at = end + 1;
                }
            }
            // A field without choices leaves the list empty, and the completion is then expected
            // to offer nothing.
            values = longer;
        }
        std::string expected;
        for (const std::string& value : values)
            expected += (expected.empty() ? "" : " ") + value;
        EXPECT_EQ(completed("tallora print " + flag + " \"\""), expected + "\n") << flag;
    }
}

} // namespace
