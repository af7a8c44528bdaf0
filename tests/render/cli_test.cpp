// tallora-pdf on the command line: outputs, exit statuses, messages, and no
// file left behind when it fails.

#include "render/paper.h"
#include "render_test_support.h"
#include "test_support/hostile_text.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace {

// Two sheets: a worksheet footer, then the answer key header.
const std::string job = "\r" + std::string(36, ' ') + "Page 1\f" + std::string(30, ' ') + "*** Answers ***\f";

// What tallora-pdf wrote to standard output and to standard error.
struct tool_output {
    int status = -1;
    std::string out;
    std::string err;
};

class cli : public scratch_directory {
protected:
    // Runs tallora-pdf in the scratch directory with `arguments`; its
    // standard error is kept apart, outside the directory.
    tool_output run_apart(const std::string& arguments)
    {
        const test_support::temp_dir elsewhere;
        tool_output result;
        result.out = run("cd '" + dir_.path() + "' && '" + tallora_pdf + "' " + arguments + " 2>'" +
                             elsewhere / "err" + "'",
                         result.status);
        result.err = test_support::read_file(elsewhere / "err");
        return result;
    }

    // Runs tallora-pdf in the scratch directory with `arguments`, and
    // `environment` (NAME=value ...) added to its own; answers what it wrote
    // to standard error.
    std::string run_tool(const std::string& arguments, int& status, const std::string& environment = "")
    {
        return run("cd '" + dir_.path() + "' && " + environment + " '" + tallora_pdf + "' " + arguments +
                       " 2>&1 >/dev/null",
                   status);
    }
};

struct failure_case {
    const char* name;
    const char* arguments;
    int status;
    const char* message;
};

const failure_case failure_cases[] = {
    {"missing_input", "-o out.pdf missing.prn", 1,
     "tallora-pdf: cannot read missing.prn: No such file or directory\n"},
    {"input_is_a_directory", "-o out.pdf .", 1, "tallora-pdf: cannot read .: Is a directory\n"},
    {"output_directory_missing", "-o nowhere/out.pdf job.prn", 1,
     "tallora-pdf: cannot write nowhere/out.pdf: No such file or directory\n"},
    {"output_under_a_file", "-o job.prn/out.pdf job.prn", 1,
     "tallora-pdf: cannot write job.prn/out.pdf: Not a directory\n"},
    {"output_is_a_directory", "-o sub job.prn", 1, "tallora-pdf: cannot write sub: Is a directory\n"},
    {"png_output_is_a_directory", "-o sub.png job.prn", 1,
     "tallora-pdf: cannot write sub-1.png: Is a directory\n"},
    {"png_page_after_the_first_fails_and_leaves_none", "-o late.png job.prn", 1,
     "tallora-pdf: cannot write late-2.png: Is a directory\n"},
    {"output_links_in_a_loop", "-o loop.pdf job.prn", 1,
     "tallora-pdf: cannot write loop.pdf: Too many levels of symbolic links\n"},
    {"byte_limit_on_an_endless_stream", "-o zero.pdf /dev/zero", 1,
     "tallora-pdf: /dev/zero is longer than 1073741824 bytes, the most that is rendered\n"},
    {"nothing_to_print", "-o out.pdf blank.prn", 1, "tallora-pdf: nothing to print in blank.prn\n"},
    {"unknown_paper", "--paper quarto-ish job.prn", 2, "tallora-pdf: unknown paper size quarto-ish\n"},
    {"unknown_option", "--colour job.prn", 2, "tallora-pdf: unknown option --colour\n"},
};

void PrintTo(const failure_case& c, std::ostream* out) { *out << c.name; }

class cli_failure : public cli, public testing::WithParamInterface<failure_case> {};

TEST_P(cli_failure, reports_and_leaves_no_file)
{
    write("job.prn", job);
    write("blank.prn", "\n\n\r  ");
    std::filesystem::create_directory(path("sub"));
    std::filesystem::create_directory(path("sub-1.png"));
    std::filesystem::create_directory(path("late-2.png"));
    std::filesystem::create_symlink("loop.pdf", path("loop.pdf"));
    const std::set<std::string> before = names();

    int status = 0;
    const std::string message = run_tool(GetParam().arguments, status);
    EXPECT_EQ(status, GetParam().status);
    EXPECT_EQ(message.substr(0, message.find('\n') + 1), GetParam().message);
    EXPECT_EQ(names(), before);
    EXPECT_TRUE(std::filesystem::is_empty(path("sub")));
}

INSTANTIATE_TEST_SUITE_P(arguments, cli_failure, testing::ValuesIn(failure_cases),
                         [](const auto& p) { return std::string(p.param.name); });

// A file name, an option or a paper name that a message repeats shows as
// the form shows a name: the message stays one line, and nothing in it is a
// newline or an escape sequence sent to the user's terminal.
TEST_F(cli, a_message_repeats_what_was_given_with_nothing_a_terminal_acts_on)
{
    const test_support::temp_dir elsewhere;
    const std::string given = elsewhere / "given";
    write("job.prn", job);
    for (const test_support::hostile_text& text : test_support::hostile_texts) {
        test_support::write_file(given, text.raw);
        const struct {
            std::string arguments;
            std::string first_line;
        } cases[] = {
            {"-o out.pdf \"m$(cat '" + given + "')\"",
             "cannot read m" + text.shown + ": No such file or directory"},
            {"--paper \"$(cat '" + given + "')\" job.prn", "unknown paper size " + text.shown},
            {"\"--colour$(cat '" + given + "')\" job.prn", "unknown option --colour" + text.shown},
        };
        for (const auto& c : cases) {
            const tool_output run = run_apart(c.arguments);
            EXPECT_NE(run.status, 0) << text.name;
            EXPECT_EQ(run.err.substr(0, run.err.find('\n')), "tallora-pdf: " + c.first_line) << text.name;
            EXPECT_EQ(run.err.find(text.raw), std::string::npos) << text.name;
        }
    }
}

TEST_F(cli, pdf_named_after_the_input_by_default)
{
    write("job.prn", job);
    int status = 0;
    EXPECT_EQ(run_tool("job.prn", status), "");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(names(), (std::set<std::string>{"job.prn", "job.pdf"}));
    EXPECT_EQ(read("job.pdf").rfind("%PDF-", 0), 0u);
}

TEST_F(cli, standard_input_to_a_named_pdf)
{
    write("job.prn", job);
    int status = 0;
    EXPECT_EQ(run_tool("--paper letter -o out.pdf < job.prn", status), "");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(names(), (std::set<std::string>{"job.prn", "out.pdf"}));
    if (have_command("pdfinfo")) {
        const std::string info = run("pdfinfo '" + path("out.pdf") + "'", status);
        EXPECT_TRUE(std::regex_search(info, std::regex("\nPages: +2\n"))) << info;
        EXPECT_NE(info.find("612 x 792 pts"), std::string::npos) << info;
    }
}

TEST_F(cli, standard_input_defaults_to_tallora_pdf)
{
    write("job.prn", job);
    int status = 0;
    run_tool("- < job.prn", status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(names(), (std::set<std::string>{"job.prn", "tallora.pdf"}));
}

TEST_F(cli, png_gives_one_numbered_file_per_sheet)
{
    write("job.prn", job);
    int status = 0;
    EXPECT_EQ(run_tool("--paper=a4 --output=preview.png job.prn", status), "");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(names(), (std::set<std::string>{"job.prn", "preview-1.png", "preview-2.png"}));
    EXPECT_EQ(read("preview-2.png").substr(1, 3), "PNG");
}

namespace fs = std::filesystem;

bool is_pdf(const std::string& bytes)
{
    return bytes.starts_with("%PDF-") && bytes.find("%%EOF", bytes.size() - 8) != std::string::npos;
}

// What became of a path: its kind, and for a device its number.
struct node {
    fs::file_type type = fs::file_type::none;
    dev_t device = 0;
};

node node_at(const std::string& path)
{
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0)
        return {fs::file_type::not_found};
    return {fs::symlink_status(path).type(), S_ISCHR(st.st_mode) ? st.st_rdev : 0};
}

// A sheet of text in every line, and many such sheets.
std::string sheets(int count)
{
    std::string stream;
    for (int i = 0; i < count; ++i) {
        for (int line = 0; line < 60; ++line)
            stream += "Pg " + std::to_string(i) + ":  1)    4.75/   4 R 3      2)   12.29/  12 R 2\r\n";
        stream += '\f';
    }
    return stream;
}

struct target_case {
    const char* name;
    // Prepares the scratch directory; answers why this machine cannot, or "".
    std::function<std::string(const std::string& dir)> setup;
    const char* command; // run in the scratch directory, $T being tallora-pdf
    bool as_nobody;      // run by a user other than root and the files' owner
    int status;
    const char* message; // standard error
    std::set<std::string> names;
    // Checks the directory afterwards and what came out on standard output.
    std::function<void(const std::string& dir, const std::string& out)> check;
};

std::string nothing(const std::string&) { return {}; }

std::string as_root_make_device(const std::string& path, unsigned minor)
{
    if (geteuid() != 0)
        return "making a device needs root";
    return mknod(path.c_str(), S_IFCHR | 0666, makedev(1, minor)) == 0 ? "" : "mknod failed";
}

// A tmpfs of 16 kB in a mount namespace of the command's own.
std::string private_mounts(const std::string& dir)
{
    fs::create_directory(dir + "/small");
    int status = 0;
    run("unshare -m sh -c 'mount -t tmpfs -o size=16k tmpfs " + dir + "/small' 2>/dev/null", status);
    return status == 0 ? "" : "no private mounts here (unshare -m)";
}

// Files wait under hidden names where /proc is hidden, as in a bare chroot.
std::string hidden_staging(const std::string&)
{
    int status = 0;
    run("unshare -m sh -c 'mount -t tmpfs none /proc && exec \"" + tallora_pdf +
            "\" --version' >/dev/null 2>&1",
        status);
    return status == 0 ? "" : "no private mount namespace to hide /proc in, or tallora-pdf needs /proc";
}

const target_case target_cases[] = {
    {"standard_output",
     nothing,
     "\"$T\" -o - job.prn",
     false,
     0,
     "",
     {"job.prn"},
     [](const std::string&, const std::string& out) { EXPECT_TRUE(is_pdf(out)); }},
    {"fifo_is_written_into",
     [](const std::string& dir) {
         return mkfifo((dir + "/pipe.pdf").c_str(), 0666) == 0 ? "" : "mkfifo failed";
     },
     "timeout 10 cat pipe.pdf > got.pdf & \"$T\" -o pipe.pdf job.prn; s=$?; wait; exit $s",
     false,
     0,
     "",
     {"job.prn", "pipe.pdf", "got.pdf"},
     [](const std::string& dir, const std::string&) {
         EXPECT_EQ(node_at(dir + "/pipe.pdf").type, fs::file_type::fifo);
         EXPECT_TRUE(is_pdf(test_support::read_file(dir + "/got.pdf")));
     }},
    {"character_device_is_written_into",
     [](const std::string& dir) { return as_root_make_device(dir + "/null", 3); },
     "\"$T\" -o null job.prn",
     false,
     0,
     "",
     {"job.prn", "null"},
     [](const std::string& dir, const std::string&) {
         EXPECT_EQ(node_at(dir + "/null").type, fs::file_type::character);
         EXPECT_EQ(node_at(dir + "/null").device, makedev(1, 3));
     }},
    {"full_device_gives_its_reason",
     [](const std::string& dir) { return as_root_make_device(dir + "/full", 7); },
     "\"$T\" -o full job.prn",
     false,
     1,
     "tallora-pdf: cannot write full: No space left on device\n",
     {"job.prn", "full"},
     [](const std::string& dir, const std::string&) {
         EXPECT_EQ(node_at(dir + "/full").type, fs::file_type::character);
     }},
    {"symlink_leads_to_the_file_replaced",
     [](const std::string& dir) {
         fs::create_directory(dir + "/real");
         test_support::write_file(dir + "/real/out.pdf", "old");
         fs::create_symlink("real/out.pdf", dir + "/link.pdf");
         return "";
     },
     "\"$T\" -o link.pdf job.prn",
     false,
     0,
     "",
     {"job.prn", "link.pdf", "real"},
     [](const std::string& dir, const std::string&) {
         EXPECT_EQ(fs::read_symlink(dir + "/link.pdf"), "real/out.pdf");
         EXPECT_TRUE(is_pdf(test_support::read_file(dir + "/real/out.pdf")));
         EXPECT_EQ(test_support::directory_entries(dir + "/real"), std::vector<std::string>{"out.pdf"});
     }},
    {"dangling_symlink_gets_its_file_made",
     [](const std::string& dir) {
         fs::create_symlink("made.pdf", dir + "/link.pdf");
         return "";
     },
     "\"$T\" -o link.pdf job.prn",
     false,
     0,
     "",
     {"job.prn", "link.pdf", "made.pdf"},
     [](const std::string& dir, const std::string&) {
         EXPECT_EQ(node_at(dir + "/link.pdf").type, fs::file_type::symlink);
         EXPECT_TRUE(is_pdf(test_support::read_file(dir + "/made.pdf")));
     }},
    {"new_name",
     nothing,
     "\"$T\" -o new.pdf job.prn",
     false,
     0,
     "",
     {"job.prn", "new.pdf"},
     [](const std::string& dir, const std::string&) {
         EXPECT_TRUE(is_pdf(test_support::read_file(dir + "/new.pdf")));
     }},
    {"existing_file_is_replaced",
     [](const std::string& dir) {
         test_support::write_file(dir + "/old.pdf", "old");
         return "";
     },
     "\"$T\" -o old.pdf job.prn",
     false,
     0,
     "",
     {"job.prn", "old.pdf"},
     [](const std::string& dir, const std::string&) {
         EXPECT_TRUE(is_pdf(test_support::read_file(dir + "/old.pdf")));
     }},
    {"read_only_file_of_another_user_is_refused",
     [](const std::string& dir) {
         test_support::write_file(dir + "/ro.pdf", "old");
         chmod((dir + "/ro.pdf").c_str(), 0444);
         return "";
     },
     "\"$T\" -o ro.pdf job.prn",
     true,
     1,
     "tallora-pdf: cannot write ro.pdf: Permission denied\n",
     {"job.prn", "ro.pdf"},
     [](const std::string& dir, const std::string&) {
         EXPECT_EQ(test_support::read_file(dir + "/ro.pdf"), "old");
     }},
    {"unwritable_directory_is_refused",
     [](const std::string& dir) {
         fs::create_directory(dir + "/locked");
         chmod((dir + "/locked").c_str(), 0555);
         return "";
     },
     "\"$T\" -o locked/out.pdf job.prn",
     true,
     1,
     "tallora-pdf: cannot write locked/out.pdf: Permission denied\n",
     {"job.prn", "locked"},
     [](const std::string& dir, const std::string&) { EXPECT_TRUE(fs::is_empty(dir + "/locked")); }},
    {"file_size_limit_gives_its_reason",
     nothing,
     "trap '' XFSZ; ulimit -f 4; \"$T\" -o out.pdf job.prn",
     false,
     1,
     "tallora-pdf: cannot write out.pdf: File too large\n",
     {"job.prn"},
     nullptr},
    {"file_size_limit_is_a_write_error_not_a_death_by_signal",
     nothing,
     "ulimit -f 4; \"$T\" -o out.pdf job.prn",
     false,
     1,
     "tallora-pdf: cannot write out.pdf: File too large\n",
     {"job.prn"},
     nullptr},
    {"file_size_limit_without_proc_leaves_no_hidden_file",
     hidden_staging,
     "unshare -m sh -c 'mount -t tmpfs none /proc && ulimit -f 4 && \"$T\" -o out.pdf job.prn'",
     false,
     1,
     "tallora-pdf: cannot write out.pdf: File too large\n",
     {"job.prn"},
     nullptr},
    {"link_of_another_user_in_a_shared_folder_is_refused",
     [](const std::string& dir) -> std::string {
         if (geteuid() != 0)
             return "making a link of another user needs root";
         fs::create_directory(dir + "/shared");
         chmod((dir + "/shared").c_str(), 01777);
         test_support::write_file(dir + "/secret", "secret");
         fs::create_symlink("../secret", dir + "/shared/out.pdf");
         return lchown((dir + "/shared/out.pdf").c_str(), nobody, nobody) == 0 ? "" : "lchown failed";
     },
     "\"$T\" -o shared/out.pdf job.prn",
     false,
     1,
     "tallora-pdf: cannot write shared/out.pdf: Permission denied\n",
     {"job.prn", "secret", "shared"},
     [](const std::string& dir, const std::string&) {
         EXPECT_EQ(test_support::read_file(dir + "/secret"), "secret");
         EXPECT_EQ(test_support::directory_entries(dir + "/shared"), std::vector<std::string>{"out.pdf"});
     }},
    {"full_file_system_gives_its_reason_and_leaves_nothing",
     private_mounts,
     "unshare -m sh -c 'mount -t tmpfs -o size=16k tmpfs small && \"$T\" -o small/out.pdf many.prn; s=$?; "
     "ls -A small >&2; exit $s'",
     false,
     1,
     "tallora-pdf: cannot write small/out.pdf: No space left on device\n",
     {"job.prn", "many.prn", "small"},
     nullptr},
};

void PrintTo(const target_case& c, std::ostream* out) { *out << c.name; }

class output_target : public cli, public testing::WithParamInterface<target_case> {};

// Each kind of -o target gets what Unix tools give it, and nothing else in
// the directory changes.
TEST_P(output_target, gets_the_defined_outcome)
{
    const target_case& c = GetParam();
    // The scratch directory is open to the user who is not its owner.
    ASSERT_EQ(chmod(dir_.path().c_str(), 0777), 0);
    write("job.prn", job);
    // Sheets whose PDF (some 40 kB) is far more than a small file system
    // holds.
    if (std::string(c.command).find("many.prn") != std::string::npos)
        write("many.prn", sheets(100));
    if (const std::string skip = c.setup(dir_.path()); !skip.empty())
        GTEST_SKIP() << skip;

    const test_support::temp_dir elsewhere;
    ASSERT_EQ(chmod(elsewhere.path().c_str(), 0777), 0);
    const std::string err = elsewhere / "stderr";
    int status = 0;
    const std::string out = run_as(c.as_nobody ? nobody : geteuid(),
                                   "cd '" + dir_.path() + "' && export T='" + tallora_pdf + "' && (" +
                                       c.command + ") 2>'" + err + "'",
                                   status);
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(test_support::read_file(err), c.message);
    EXPECT_EQ(names(), c.names);
    if (c.check)
        c.check(dir_.path(), out);
}

INSTANTIATE_TEST_SUITE_P(kinds, output_target, testing::ValuesIn(target_cases),
                         [](const auto& p) { return std::string(p.param.name); });

// The stream is never held whole: a stream far longer than the memory
// allowed, and many sheets, render page by page. The address space limit
// cannot be set under AddressSanitizer, which maps terabytes of shadow
// memory; there these tests are skipped and the streaming is covered by the
// others.
struct long_stream_case {
    const char* name;
    std::function<void(std::ofstream&)> write;
    int sheets;
};

// Sheets of text, each followed by a graphics command of 30 000 bytes of
// dot data: 100 MB in all, quick to draw.
void hundred_megabytes(std::ofstream& out)
{
    const std::string graphics = "\x1bK\x30\x75" + std::string(30000, 'G');
    const std::string text = sheets(1);
    for (int i = 0; i < 3200; ++i)
        out << text.substr(0, text.size() - 1) << graphics << '\f';
}

// A thousand characters on each sheet: holding every sheet would take
// far more than the limit.
void ten_thousand_sheets(std::ofstream& out)
{
    const std::string line = "\r\n" + std::string(70, '#');
    for (int i = 1; i <= 10000; ++i) {
        for (int row = 0; row < 15; ++row)
            out << line;
        out << "\r" << std::string(36, ' ') << "Page " << i << '\f';
    }
}

const long_stream_case long_stream_cases[] = {
    {"a_hundred_megabytes", hundred_megabytes, 3200},
    {"ten_thousand_sheets", ten_thousand_sheets, 10000},
};

void PrintTo(const long_stream_case& c, std::ostream* out) { *out << c.name; }

class long_stream : public cli, public testing::WithParamInterface<long_stream_case> {};

TEST_P(long_stream, renders_in_256_megabytes_of_address_space)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "address space limits do not work under AddressSanitizer";
#endif
    if (!have_command("pdfinfo"))
        GTEST_SKIP() << "pdfinfo (poppler-utils) not installed";
    {
        std::ofstream out(path("long.prn"), std::ios::binary);
        GetParam().write(out);
    }
    int status = 0;
    EXPECT_EQ(
        run("cd '" + dir_.path() + "' && ulimit -v 262144 && '" + tallora_pdf + "' long.prn 2>&1", status),
        "");
    EXPECT_EQ(status, 0);
    const std::string info = run("pdfinfo '" + path("long.pdf") + "'", status);
    EXPECT_TRUE(std::regex_search(info, std::regex("\nPages: +" + std::to_string(GetParam().sheets) + "\n")))
        << info;
}

INSTANTIATE_TEST_SUITE_P(inputs, long_stream, testing::ValuesIn(long_stream_cases),
                         [](const auto& p) { return std::string(p.param.name); });

// A program that waits silently on a terminal looks hung: with no FILE and a
// terminal on standard input, the program says what it wants instead.
TEST_F(cli, a_terminal_on_standard_input_gets_a_hint_and_the_usage)
{
    const int terminal = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    ASSERT_EQ(grantpt(terminal), 0);
    ASSERT_EQ(unlockpt(terminal), 0);
    const std::string device = ptsname(terminal);
    int status = 0;
    // Should the program wait for the terminal after all, it is stopped.
    const std::string message =
        run("cd '" + dir_.path() + "' && timeout 10 '" + tallora_pdf + "' < " + device + " 2>&1", status);
    close(terminal);
    EXPECT_EQ(status, 2);
    const auto lines = message.find('\n');
    EXPECT_EQ(message.substr(0, lines + 1),
              "tallora-pdf: no FILE given, and standard input is a terminal: name a FILE or pipe a printer "
              "stream in\n");
    EXPECT_EQ(message.substr(lines + 1).rfind("Usage: tallora-pdf", 0), 0u) << message;
    EXPECT_EQ(names(), std::set<std::string>{});
}

TEST_F(cli, an_unknown_papersize_falls_back_to_the_system_paper_with_a_warning)
{
    write("job.prn", job);
    write("papersize", "# the system's paper\na5\n");
    int status = 0;
    EXPECT_EQ(run_tool("-o out.pdf job.prn", status, "PAPERSIZE=nonsense PAPERCONF=" + path("papersize")),
              "tallora-pdf: warning: unknown paper size \"nonsense\" in PAPERSIZE; using a5\n");
    EXPECT_EQ(status, 0);
    if (have_command("pdfinfo")) {
        const std::string info = run("pdfinfo '" + path("out.pdf") + "'", status);
        EXPECT_NE(info.find("419.528 x 595.276 pts"), std::string::npos) << info;
    }
}

// A bitmap font, which fontconfig offers as readily as any other.
const std::string bitmap_font =
    "STARTFONT 2.1\n"
    "FONT -misc-tiny-medium-r-normal--8-80-75-75-c-60-iso10646-1\n"
    "SIZE 8 75 75\nFONTBOUNDINGBOX 6 8 0 -1\n"
    "STARTPROPERTIES 3\nFONT_ASCENT 7\nFONT_DESCENT 1\nSPACING \"C\"\nENDPROPERTIES\n"
    "CHARS 1\nSTARTCHAR x\nENCODING 120\nSWIDTH 750 0\nDWIDTH 6 0\nBBX 6 8 0 -1\n"
    "BITMAP\n00\n00\n88\n50\n20\n50\n88\n00\nENDCHAR\nENDFONT\n";

struct font_case {
    const char* name;
    std::vector<std::string> fonts; // copied into the only font directory; "tiny.bdf" is bitmap_font
    bool damaged_bold;              // the bold face is garbage once fontconfig has taken note of it
    const char* stream;
    const char* message; // "" when a PDF is made; FONTS stands for the font directory
    int faces_embedded;
};

const char* const install = "; install the Debian package fonts-dejavu-core\n";

const font_case font_cases[] = {
    {"no_font_at_all", {}, false, "x", "tallora-pdf: no font found for DejaVu Sans Mono", 0},
    {"a_bitmap_font_is_not_truetype",
     {"tiny.bdf"},
     false,
     "x",
     "tallora-pdf: the font found for DejaVu Sans Mono (FONTS/tiny.bdf) is not a TrueType font",
     0},
    {"an_opentype_font_of_cff_outlines_is_not_truetype",
     {"/usr/share/fonts/opentype/urw-base35/NimbusMonoPS-Regular.otf"},
     false,
     "x",
     "tallora-pdf: the font found for DejaVu Sans Mono (FONTS/NimbusMonoPS-Regular.otf) is not a TrueType "
     "font",
     0},
    {"regular_text_needs_no_bold_face", {dejavu_path}, false, "x", "", 1},
    {"bold_text_needs_a_bold_face_of_its_own",
     {dejavu_path},
     false,
     "x\x1b"
     "Ey",
     "tallora-pdf: the font found for DejaVu Sans Mono Bold (FONTS/DejaVuSansMono.ttf) is not a bold face "
     "(its "
     "bold would be synthesised)",
     0},
    {"regular_text_never_reads_the_bold_face", {dejavu_path, dejavu_bold_path}, true, "x", "", 1},
    {"bold_text_reads_the_bold_face",
     {dejavu_path, dejavu_bold_path},
     true,
     "x\x1b"
     "Ey",
     "tallora-pdf: the font found for DejaVu Sans Mono Bold (FONTS/DejaVuSansMono-Bold.ttf) is not a "
     "TrueType "
     "font",
     0},
    {"both_faces",
     {dejavu_path, dejavu_bold_path},
     false,
     "x\x1b"
     "Ey",
     "",
     2},
};

void PrintTo(const font_case& c, std::ostream* out) { *out << c.name; }

class font_found : public cli, public testing::WithParamInterface<font_case> {};

// Whether a PDF can be made depends on the font fontconfig finds: one that
// is not TrueType, or a bold that would be made up from the regular face, is
// refused with the package to install, and no file is left. A face is read
// only when the document shows a character of it.
TEST_P(font_found, decides_whether_a_pdf_is_made)
{
    const font_case& c = GetParam();
    const std::string fonts = path("fonts");
    fs::create_directory(fonts);
    for (const std::string& font : c.fonts) {
        if (font == "tiny.bdf") {
            write("fonts/tiny.bdf", bitmap_font);
            continue;
        }
        if (!fs::exists(font))
            GTEST_SKIP() << font << " is not installed";
        fs::copy_file(font, fonts + "/" + fs::path(font).filename().string());
    }
    write("fonts.conf", "<?xml version=\"1.0\"?>\n<fontconfig><dir>" + fonts + "</dir><cachedir>" +
                            path("cache") + "</cachedir></fontconfig>\n");
    const std::string environment = "FONTCONFIG_FILE=" + path("fonts.conf");
    write("job.prn", c.stream);
    int status = 0;
    if (c.damaged_bold) {
        // fontconfig notes the faces in its cache; overwriting a file leaves
        // the directory, and so the cache, as it was.
        write("regular.prn", "x");
        ASSERT_EQ(run_tool("-o regular.pdf regular.prn", status, environment), "");
        fs::remove(path("regular.pdf"));
        write("fonts/DejaVuSansMono-Bold.ttf", "not a font");
    }
    std::string expected = c.message;
    if (const auto at = expected.find("FONTS"); at != std::string::npos)
        expected.replace(at, 5, fonts);
    EXPECT_EQ(run_tool("-o out.pdf job.prn", status, environment),
              expected.empty() ? "" : expected + install);
    EXPECT_EQ(status, expected.empty() ? 0 : 1);
    EXPECT_EQ(fs::exists(path("out.pdf")), expected.empty());
    if (expected.empty()) {
        const std::string pdf = read("out.pdf");
        int faces = 0;
        for (std::size_t at = pdf.find("/FontFile2"); at != std::string::npos;
             at = pdf.find("/FontFile2", at + 1))
            ++faces;
        EXPECT_EQ(faces, c.faces_embedded);
    }
}

INSTANTIATE_TEST_SUITE_P(setups, font_found, testing::ValuesIn(font_cases),
                         [](const auto& p) { return std::string(p.param.name); });

// The paper names the usage lists after "Paper names:", up to the blank line.
std::vector<std::string> listed_papers(const std::string& help)
{
    std::vector<std::string> listed;
    const std::size_t start = help.find("\nPaper names:\n");
    if (start == std::string::npos)
        return listed;
    const std::size_t end = help.find("\n\n", start + 1);
    std::istringstream words(help.substr(start + 14, end - start - 14));
    for (std::string name; words >> name;)
        listed.push_back(name);
    return listed;
}

// -h and --help answer wherever they stand among the options; the usage
// goes to standard output and nothing is drawn.
TEST_F(cli, help_prints_the_usage_with_every_paper_name_and_draws_nothing)
{
    write("job.prn", job);
    for (const char* arguments :
         {"-h", "--help", "-o out.pdf --paper a4 --help job.prn", "job.prn -h --colour"}) {
        const tool_output help = run_apart(arguments);
        EXPECT_EQ(help.status, 0) << arguments;
        EXPECT_EQ(help.err, "") << arguments;
        EXPECT_EQ(help.out.rfind("Usage: tallora-pdf [-o OUT.pdf|OUT.png|-] [--paper NAME] [FILE]\n", 0), 0u)
            << help.out;
        for (const char* option : {"--output", "--paper", "--help", "--version"})
            EXPECT_NE(help.out.find(option), std::string::npos) << option;
        EXPECT_EQ(listed_papers(help.out), render::paper_names()) << help.out;
        std::istringstream lines(help.out);
        for (std::string line; std::getline(lines, line);)
            EXPECT_LE(line.size(), 79u) << "too wide for an 80-column terminal: " << line;
        EXPECT_EQ(names(), std::set<std::string>{"job.prn"}) << arguments;
    }
}

// Every name the usage lists is one --paper takes.
TEST(paper, every_listed_name_is_taken_under_its_own_name)
{
    const std::vector<std::string> listed = render::paper_names();
    for (const char* common : {"a4", "letter", "legal", "a5", "a3"})
        EXPECT_NE(std::find(listed.begin(), listed.end(), common), listed.end()) << common;
    for (const std::string& name : listed) {
        const auto found = render::paper_named(name);
        ASSERT_TRUE(found) << name;
        EXPECT_EQ(found->name, name);
        EXPECT_GT(found->width_pt, 0) << name;
        EXPECT_GT(found->height_pt, 0) << name;
    }
    EXPECT_EQ(std::set<std::string>(listed.begin(), listed.end()).size(), listed.size()) << "a name twice";
}

struct paper_case {
    const char* name; // as given to --paper
    const char* size; // as pdfinfo shows the page
};

const paper_case paper_cases[] = {
    {"legal", "612 x 1008 pts"},
    {"A5", "419.528 x 595.276 pts"},
    {"a3", "841.89 x 1190.55 pts"},
    {"Comm10", "297 x 684 pts"},
};

void PrintTo(const paper_case& c, std::ostream* out) { *out << c.name; }

class cli_paper : public cli, public testing::WithParamInterface<paper_case> {};

// Papers beyond A4 and Letter, in any case, give pages of their size.
TEST_P(cli_paper, gives_pages_of_that_size)
{
    if (!have_command("pdfinfo"))
        GTEST_SKIP() << "pdfinfo (poppler-utils) not installed";
    write("job.prn", job);
    int status = 0;
    EXPECT_EQ(run_tool(std::string("--paper ") + GetParam().name + " -o out.pdf job.prn", status), "");
    EXPECT_EQ(status, 0);
    const std::string info = run("pdfinfo '" + path("out.pdf") + "'", status);
    EXPECT_NE(info.find(GetParam().size), std::string::npos) << info;
}

INSTANTIATE_TEST_SUITE_P(names, cli_paper, testing::ValuesIn(paper_cases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(cli, version_prints_the_project_version)
{
    const tool_output version = run_apart("--version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "tallora-pdf " TALLORA_VERSION "\n");
    EXPECT_EQ(version.err, "");
}

} // namespace
