// The command line through the real program, with no terminal: misuse is
// named on one line and changes nothing, help and version need no terminal,
// jobs go where --printer, TALLORA_PRINTER or -o say and each says where it
// went with the seed that makes it again, and a failing printer stops the run.
#include "run_program.h"
#include "test_support/files.h"
#include "test_support/hostile_text.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using cli_test::run_request;
using cli_test::run_result;
using cli_test::run_tallora;
using cli_test::words;
using test_support::directory_entries;
using test_support::read_file;
using test_support::temp_dir;

constexpr const char* hint = "Try 'tallora --help' for more information.\n";

struct misuse {
    const char* args;
    const char* message; // after "tallora: "
};

// Each option's bad values, checked before anything is made. Values go
// through the form's own field rules: Y/N fields fold case, the others
// take exactly one of their characters.
const misuse misuses[] = {
    {"print --operation X", "--operation must be +, -, x, * or /"},
    {"print --operation ++", "--operation must be +, -, x, * or /"},
    {"print --operation=", "--operation must be +, -, x, * or /"},
    {"print --pages 0", "--pages must be 1 to 9"},
    {"print --pages 10", "--pages must be 1 to 9"},
    {"print --pages=a", "--pages must be 1 to 9"},
    {"print --digits 5,2", "--digits must be TOP,BOTTOM with each 1 to 4, such as 3,2"},
    {"print --digits 2,0", "--digits must be TOP,BOTTOM with each 1 to 4, such as 3,2"},
    {"print --digits 2", "--digits must be TOP,BOTTOM with each 1 to 4, such as 3,2"},
    {"print --digits 22", "--digits must be TOP,BOTTOM with each 1 to 4, such as 3,2"},
    {"print --digits 2,2,2", "--digits must be TOP,BOTTOM with each 1 to 4, such as 3,2"},
    {"print --carry yes", "--carry must be y or n"},
    {"print --borrow q", "--borrow must be y or n"},
    {"print --remainder=", "--remainder must be y or n"},
    {"print --large 1", "--large must be y or n"},
    {"print --seed -1", "--seed must be a whole number from 0 to 4294967295"},
    {"print --seed +1", "--seed must be a whole number from 0 to 4294967295"},
    {"print --seed 4294967296", "--seed must be a whole number from 0 to 4294967295"},
    {"print --seed 99999999999999999999999", "--seed must be a whole number from 0 to 4294967295"},
    {"print --seed 12a", "--seed must be a whole number from 0 to 4294967295"},
    {"print --seed 0x10", "--seed must be a whole number from 0 to 4294967295"},
    {"print --count 0", "--count must be 1 to 999"},
    {"print --count 1000", "--count must be 1 to 999"},
    {"print --count 3.5", "--count must be 1 to 999"},
    {"print --output=", "--output must name a file, or - for standard output"},
    {"print --pages", "--pages needs a value"},
    {"print -o", "-o needs a value"},
    {"print --colour red", "unknown option --colour"},
    {"print -x", "unknown option -x"},
    {"print lp0", "unexpected argument 'lp0'"},
    {"print print", "unexpected argument 'print'"},
    {"print --help=me", "--help takes no value"},
    {"print --keys before", "--keys must be after, end or apart"},
    {"print --keys", "--keys needs a value"},
    {"print --duplex=yes", "--duplex must be y or n"},
    {"print --keys apart -o -", "--keys apart needs -o to name a file: the keys go beside it"},
    {"serve --duplex", "--duplex does not work with 'tallora serve'"},
    // Help and version too take no other arguments; "--" ends the options.
    {"--version extra", "unexpected argument 'extra'"},
    {"--help --pages 0", "--pages must be 1 to 9"},
    {"print -- --pages 3", "unexpected argument '--pages'"},
    {"-- -h", "unexpected argument '-h'"},
    {"print -o out.prn --printer lp0", "-o and --printer cannot be used together"},
    {"--count 3", "--count works only with 'tallora print'"},
    {"--printer lp0", "--printer works only with 'tallora print'"},
    {"--title Week", "--title works only with 'tallora print'"},
    {"print --title=", "--title must be text on one line, without control characters"},
    {"--pages 0", "--pages must be 1 to 9"},
    {"--seed 65536x", "--seed must be a whole number from 0 to 4294967295"},
    {"prnit", "unexpected argument 'prnit'"},
    // The first fault on the line is the one named.
    {"print --pages 0 --count 0", "--pages must be 1 to 9"},
};

void PrintTo(const misuse& m, std::ostream* out) { *out << "tallora " << m.args; }

class command_line_misuse : public ::testing::TestWithParam<misuse> {};

TEST_P(command_line_misuse, is_named_on_one_line_and_nothing_is_made)
{
    const misuse& m = GetParam();
    temp_dir dir;
    const std::string printer = dir / "printer";
    run_request request{words(m.args), dir.path()};
    request.env = {{"TALLORA_PRINTER", printer}};
    const run_result run = run_tallora(request);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "tallora: " + std::string(m.message) + "\n" + hint);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(directory_entries(dir.path()), std::vector<std::string>{}) << "nothing printed anywhere";
}

INSTANTIATE_TEST_SUITE_P(arguments, command_line_misuse, ::testing::ValuesIn(misuses));

// `tallora print $'\n'` is refused on one line: an argument the refusal
// repeats shows as the form shows a name, never a newline or an escape
// sequence sent to the user's terminal.
TEST(command_line, a_refused_argument_is_repeated_on_one_line_with_nothing_a_terminal_acts_on)
{
    temp_dir dir;
    const run_result newline = run_tallora({{"print", "\n"}, dir.path()});
    EXPECT_EQ(newline.status, 2);
    EXPECT_EQ(newline.err, "tallora: unexpected argument '?'\n" + std::string(hint));

    for (const test_support::hostile_text& text : test_support::hostile_texts) {
        const struct {
            std::vector<std::string> args;
            std::string message;
        } refusals[] = {
            {{"print", text.raw}, "unexpected argument '" + text.shown + "'"},
            {{"--op" + text.raw}, "unknown option --op" + text.shown},
            {{"serve", "--" + text.raw}, "unknown option --" + text.shown},
            {{"print", "--", text.raw}, "unexpected argument '" + text.shown + "'"},
        };
        for (const auto& refusal : refusals) {
            const run_result run = run_tallora({refusal.args, dir.path()});
            EXPECT_EQ(run.status, 2) << text.name;
            EXPECT_EQ(run.err, "tallora: " + refusal.message + "\n" + hint) << text.name;
        }
    }
}

// Every option that the help names, so that none is left out of it.
const char* const documented[] = {
    "--seed",  "--operation", "--pages",   "--digits",          "--carry", "--borrow",  "--remainder",
    "--large", "--count",     "--printer", "-o, --output FILE", "--help",  "--version", "print"};

TEST(command_line, help_and_version_need_no_terminal)
{
    temp_dir dir;
    for (const char* flag : {"--help", "-h"}) {
        const run_result help = run_tallora({{flag}, dir.path()});
        EXPECT_EQ(help.status, 0) << flag;
        EXPECT_EQ(help.err, "") << flag;
        for (const char* name : documented)
            EXPECT_NE(help.out.find(name), std::string::npos) << name << " missing from " << flag;
    }
    EXPECT_EQ(run_tallora({{"print", "--help"}, dir.path()}).out, run_tallora({{"-h"}, dir.path()}).out);

    const run_result version = run_tallora({{"--version"}, dir.path()});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "tallora " TALLORA_VERSION "\n");
    EXPECT_EQ(version.err, "");
    EXPECT_EQ(directory_entries(dir.path()), std::vector<std::string>{});
}

TEST(command_line, help_that_cannot_be_written_is_an_error)
{
    temp_dir dir;
    const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(full, 0) << std::strerror(errno);
    run_request request{{"--help"}, dir.path()};
    request.stdout_fd = full;
    const run_result run = run_tallora(request);
    close(full);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err,
              "tallora: cannot write to standard output: " + std::string(std::strerror(ENOSPC)) + "\n");
}

// The raw bytes of a run, as -o - gives them.
std::string raw_jobs(const std::string& cwd, const std::string& args)
{
    const run_result run = run_tallora({words("print " + args + " -o -"), cwd});
    EXPECT_EQ(run.status, 0) << run.err;
    return run.out;
}

// "tallora: job 2 of 3 printed to WHERE (seed N)": the seed of each line.
std::vector<std::string> job_seeds(const std::string& err, const std::string& where, int count)
{
    std::vector<std::string> seeds;
    std::size_t at = 0;
    for (int job = 1; job <= count; ++job) {
        const std::string lead = "tallora: job " + std::to_string(job) + " of " + std::to_string(count) +
                                 " printed to " + where + " (seed ";
        const std::size_t end = err.find(")\n", at);
        if (err.compare(at, lead.size(), lead) != 0 || end == std::string::npos) {
            ADD_FAILURE() << "line " << job << " of:\n" << err;
            return seeds;
        }
        seeds.push_back(err.substr(at + lead.size(), end - at - lead.size()));
        at = end + 2;
    }
    EXPECT_EQ(at, err.size()) << "nothing more than the job lines:\n" << err;
    return seeds;
}

TEST(command_line, each_job_line_names_a_seed_that_makes_that_job_again)
{
    temp_dir dir;
    const std::string printer = dir / "printer.prn";
    const run_result run = run_tallora(
        {words("print --operation - --borrow n --pages 2 --count 3 --printer " + printer), dir.path()});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> seeds = job_seeds(run.err, printer, 3);
    ASSERT_EQ(seeds.size(), 3u);
    std::string again;
    for (const std::string& seed : seeds)
        again += raw_jobs(dir.path(), "--operation - --borrow n --pages 2 --seed " + seed);
    EXPECT_TRUE(read_file(printer) == again) << "the printer got other jobs than the seeds make";
    EXPECT_TRUE(again ==
                raw_jobs(dir.path(), "--operation - --borrow n --pages 2 --count 3 --seed " + seeds[0]))
        << "the first seed with --count makes all of them";
}

// A target's name goes to standard error as the form would show it: an
// escape sequence, a newline, a bidi override or a zero-width character in
// it shows as "?", never sent to the terminal raw. There is no row to fit:
// a long name stays whole.
TEST(command_line, a_name_is_shown_by_the_forms_rule_for_what_a_terminal_would_hide_or_act_on)
{
    std::string long_cjk;
    for (int i = 0; i < 60; ++i)
        long_cjk += "\u6570";
    const struct {
        std::string directory;
        std::string shown;
    } cases[] = {
        {"missing\x1b[2J\nx", "missing?[2J?x"},
        {"invoice\u202efdp.exe\u200b\u2066", "invoice?fdp.exe??"},
        {"cafe\u0301\xe4", "cafe??"},
        {long_cjk + "\U0001F600", long_cjk + "\U0001F600"},
    };
    for (const auto& c : cases) {
        temp_dir dir;
        const run_result run =
            run_tallora({{"print", "--printer", dir.path() + "/" + c.directory + "/lp.prn"}, dir.path()});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "tallora: cannot print to " + dir.path() + "/" + c.shown +
                               "/lp.prn: " + std::strerror(ENOENT) + "\n");
    }
}

// A printer that takes nothing keeps the run waiting, not silent: standard
// error says what it waits for, and a reader that comes gets the job whole.
// The same for a FIFO given as -o: it is waited for as any printer is.
TEST(command_line, a_printer_that_takes_nothing_is_named_while_the_run_waits)
{
    for (const char* option : {"--printer", "-o"}) {
        temp_dir dir;
        const std::string fifo = dir / "printer";
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
        std::string got;
        // The printer's patience is short here: the reader comes well after it.
        std::thread reader([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(900));
            const int fd = open(fifo.c_str(), O_RDONLY | O_CLOEXEC);
            char buffer[4096];
            ssize_t n;
            while ((n = read(fd, buffer, sizeof buffer)) > 0)
                got.append(buffer, static_cast<std::size_t>(n));
            close(fd);
        });
        run_request request({"print", "--seed", "3", option, fifo}, dir.path());
        request.env = {{"TALLORA_TIME_LIMITS", "printer=300ms"}};
        const run_result run = run_tallora(request);
        reader.join();

        EXPECT_EQ(run.status, 0) << option << ": " << run.err;
        EXPECT_NE(run.err.find("tallora: waiting for " + fifo + ", which takes nothing (Ctrl+C gives up)\n"),
                  std::string::npos)
            << option << ": " << run.err;
        EXPECT_TRUE(got == raw_jobs(dir.path(), "--seed 3")) << option << ": " << got.size() << " bytes";
    }
}

// A printer that takes bytes slowly but steadily (a FIFO read a little at a
// time through a pipe of one page, as a printer behind USB or a print
// server takes them, each piece well within the printer's patience) is
// never called one that takes nothing: a nine-page job goes through whole,
// with no word of waiting. The patience is short here, and the reader as
// slow against it as a real printer is against the program's two seconds.
TEST(command_line, a_slow_but_steady_printer_is_never_said_to_take_nothing)
{
    temp_dir dir;
    const std::string fifo = dir / "printer";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0) << std::strerror(errno);
    ASSERT_GT(fcntl(reader, F_SETPIPE_SZ, 4096), 0) << std::strerror(errno);
    const std::string job = raw_jobs(dir.path(), "--seed 4 --pages 9");
    std::string got;
    std::thread reading([&] {
        char buffer[512];
        for (auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(100);
             got.size() < job.size() && std::chrono::steady_clock::now() < deadline;) {
            const ssize_t n = read(reader, buffer, sizeof buffer);
            if (n > 0)
                got.append(buffer, static_cast<std::size_t>(n));
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
    run_request request(words("print --seed 4 --pages 9 --printer " + fifo), dir.path());
    request.env = {{"TALLORA_TIME_LIMITS", "printer=500ms"}};
    const run_result run = run_tallora(request);
    reading.join();
    close(reader);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "tallora: job 1 of 1 printed to " + fifo + " (seed 4)\n");
    EXPECT_TRUE(got == job) << got.size() << " of " << job.size() << " bytes";
}

// A job is called printed only once the output took its last byte: a device
// that fails at the first job fails the run there, before any job is named.
TEST(command_line, no_job_is_called_printed_before_its_bytes_were_taken)
{
    temp_dir dir;
    const run_result run = run_tallora({words("print --count 3 -o /dev/full"), dir.path()});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, std::string("tallora: cannot print to /dev/full: ") + std::strerror(ENOSPC) + "\n");
}

// Without --seed every run picks its own, even two runs in the same second.
TEST(command_line, runs_without_a_seed_get_different_problems)
{
    temp_dir dir;
    EXPECT_NE(raw_jobs(dir.path(), ""), raw_jobs(dir.path(), ""));
}

struct destination {
    const char* name;
    const char* tallora_printer; // below the scratch directory; null: unset
    const char* printer_option;  // the same; null: no --printer
    const char* lands_in;        // the file that gets the raw job
};

// --printer wins over TALLORA_PRINTER, and either is used as given.
const destination destinations[] = {
    {"printer_option_overrides_the_environment", "from_env.prn", "from_option.prn", "from_option.prn"},
    {"environment_without_option", "from_env.prn", nullptr, "from_env.prn"},
    {"printer_option_alone", nullptr, "from_option.prn", "from_option.prn"},
};

void PrintTo(const destination& d, std::ostream* out) { *out << d.name; }

class job_destination : public ::testing::TestWithParam<destination> {};

TEST_P(job_destination, raw_bytes_land_where_chosen)
{
    const destination& d = GetParam();
    temp_dir dir;
    run_request request{words("print --seed 99 --pages 2"), dir.path()};
    if (d.tallora_printer)
        request.env = {{"TALLORA_PRINTER", dir / d.tallora_printer}};
    if (d.printer_option)
        request.args.insert(request.args.end(), {"--printer", dir / d.printer_option});
    const run_result run = run_tallora(request);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "tallora: job 1 of 1 printed to " + (dir / d.lands_in) + " (seed 99)\n");
    EXPECT_TRUE(read_file(dir / d.lands_in) == raw_jobs(dir.path(), "--seed 99 --pages 2"));
    EXPECT_EQ(directory_entries(dir.path()), std::vector<std::string>{d.lands_in});
}

INSTANTIATE_TEST_SUITE_P(printers, job_destination, ::testing::ValuesIn(destinations),
                         cli_test::case_name<destination>);

// With no CUPS server the default printer is a numbered PDF in the current
// directory, one per job.
TEST(command_line, empty_printer_is_the_default_printer)
{
    temp_dir dir;
    const run_result run = run_tallora({words("print --seed 5 --count 2 --printer="), dir.path()});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("job 1 of 2 printed to tallora-001.pdf (seed 5)\n"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("job 2 of 2 printed to tallora-002.pdf (seed "), std::string::npos) << run.err;
    EXPECT_EQ(directory_entries(dir.path()),
              (std::vector<std::string>{"tallora-001.pdf", "tallora-002.pdf"}));
}

struct failing_target {
    const char* name;
    const char* option;    // --printer or -o
    const char* below_dir; // the target inside the scratch directory
    int error;
};

// The system's reason, the first job only: the run stops at the failure.
const failing_target failing_targets[] = {
    {"printer_in_a_missing_directory", "--printer", "/missing/lp.prn", ENOENT},
    {"printer_through_a_file", "--printer", "/file/lp.prn", ENOTDIR},
    {"pdf_in_a_missing_directory", "-o", "/missing/out.pdf", ENOENT},
    {"raw_file_in_a_missing_directory", "-o", "/missing/out.prn", ENOENT},
    {"output_is_a_directory", "-o", "/sub", EISDIR},
    {"numbered_pdfs_in_an_unwritable_directory", "--printer", "/sub/", EACCES},
};

void PrintTo(const failing_target& f, std::ostream* out) { *out << f.name; }

class failing_print : public ::testing::TestWithParam<failing_target> {};

TEST_P(failing_print, names_the_target_and_the_reason_and_ends_with_status_1)
{
    const failing_target& f = GetParam();
    temp_dir dir;
    test_support::write_file(dir / "file", "a file\n");
    mkdir((dir / "sub").c_str(), 0555);
    const std::string target = dir.path() + f.below_dir;
    run_request request{{"print", "--count", "3", f.option, target}, dir.path()};
    // Root may write anywhere; as nobody the directory's permissions count.
    request.as_nobody = true;
    chmod(dir.path().c_str(), 0777);
    const run_result run = run_tallora(request);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "tallora: cannot print to " + target + ": " + std::strerror(f.error) + "\n");
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(directory_entries(dir.path()), (std::vector<std::string>{"file", "sub"}));
    EXPECT_EQ(directory_entries(dir / "sub"), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(targets, failing_print, ::testing::ValuesIn(failing_targets),
                         cli_test::case_name<failing_target>);

// A file that fails part way through a job (the disk fills up; a file size
// limit stands in for it) is cut back to where that job began: what earlier
// jobs appended stays, nothing of the failed one does.
TEST(command_line, a_printer_file_that_fails_keeps_only_whole_jobs)
{
    temp_dir dir;
    const std::string printer = dir / "jobs.prn";
    const std::string old = "what was there before\n";
    test_support::write_file(printer, old);
    const std::string jobs = raw_jobs(dir.path(), "--seed 7 --pages 3 --count 3");
    const std::string first = raw_jobs(dir.path(), "--seed 7 --pages 3");
    run_request request{words("print --seed 7 --pages 3 --count 3 --printer " + printer), dir.path()};
    request.file_size_limit = static_cast<long>(old.size() + first.size() + (jobs.size() - first.size()) / 4);
    const run_result run = run_tallora(request);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("job 1 of 3 printed to " + printer), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("cannot print to " + printer + ": " + std::strerror(EFBIG)), std::string::npos)
        << run.err;
    EXPECT_TRUE(read_file(printer) == old + first);
}

// A printer path that names nothing becomes a file of raw bytes only when
// its name says so (".prn"); a folder that is not there yet is made when
// its name ends in "/"; anything else is refused with how to get a folder.
TEST(command_line, a_printer_that_is_not_there_is_made_only_when_its_name_says_what)
{
    const struct {
        const char* printer;
        int status;
        const char* reason; // empty: printed
        std::vector<std::string> entries;
    } cases[] = {
        {"worksheets", 1, "no such file (a folder of PDFs ends in /)", {}},
        {"worksheets/", 0, "", {"worksheets"}},
        {"job.prn", 0, "", {"job.prn"}},
        {"JOB.PRN", 0, "", {"JOB.PRN"}},
        {"missing/worksheets/", 1, "No such file or directory", {}},
    };
    for (const auto& c : cases) {
        temp_dir dir;
        const std::string printer = dir / c.printer;
        const run_result run = run_tallora({{"print", "--seed", "3", "--printer", printer}, dir.path()});
        EXPECT_EQ(run.status, c.status) << c.printer << ": " << run.err;
        if (*c.reason != 0) {
            EXPECT_EQ(run.err, "tallora: cannot print to " + printer + ": " + c.reason + "\n");
        }
        EXPECT_EQ(directory_entries(dir.path()), c.entries) << c.printer;
    }
    temp_dir dir;
    ASSERT_EQ(run_tallora({{"print", "--seed", "3", "--printer", dir / "sheets/"}, dir.path()}).status, 0);
    EXPECT_EQ(directory_entries(dir / "sheets"), std::vector<std::string>{"tallora-001.pdf"});
}

// A folder that cannot be made says why: the reason the system gave for not
// making it, not that it is missing.
TEST(command_line, a_folder_that_cannot_be_made_gives_the_reason)
{
    temp_dir dir;
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    ASSERT_EQ(mkdir((dir / "locked").c_str(), 0555), 0);
    // Where the system refuses folders, whatever its reason (root is told
    // EPERM in /sys, others EACCES).
    const std::string refused = "/sys/tallora-test-" + std::to_string(getpid());
    const int system_says = mkdir(refused.c_str(), 0777) == 0 ? 0 : errno;
    if (system_says == 0)
        rmdir(refused.c_str());
    const struct {
        std::string printer;
        bool as_nobody; // root writes anywhere
        int error;
    } cases[] = {
        {dir / "locked/sheets/", true, EACCES},
        {refused + "/", false, system_says},
    };
    for (const auto& c : cases) {
        if (c.error == 0)
            continue;
        run_request request{{"print", "--seed", "3", "--printer", c.printer}, dir.path()};
        request.as_nobody = c.as_nobody;
        const run_result run = run_tallora(request);
        EXPECT_EQ(run.status, 1) << c.printer;
        EXPECT_EQ(run.err, "tallora: cannot print to " + c.printer + ": " + std::strerror(c.error) + "\n");
    }
    EXPECT_EQ(directory_entries(dir / "locked"), std::vector<std::string>{});
}

} // namespace
