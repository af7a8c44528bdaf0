// tallora-pdf on the command line: outputs, exit statuses, messages, and no
// file left behind when it fails.

#include "render_test_support.h"

#include <filesystem>
#include <regex>
#include <set>
#include <string>

#include <gtest/gtest.h>

namespace {

const std::string tallora_pdf = TALLORA_PDF;

// Two sheets: a worksheet footer, then the answer key header.
const std::string job = "\r" + std::string(36, ' ') + "Page 1\f" + std::string(30, ' ') + "*** Answers ***\f";

class cli : public scratch_directory {
protected:
    // Runs tallora-pdf in the scratch directory with `arguments`; answers
    // what it wrote to standard error.
    std::string run_tool(const std::string& arguments, int& status)
    {
        return run("cd '" + dir_.path() + "' && '" + tallora_pdf + "' " + arguments + " 2>&1 >/dev/null",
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

} // namespace
