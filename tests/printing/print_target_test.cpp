// Which kind of target each form of TALLORA_PRINTER names.

#include "printing/target.h"
#include "printing_test_support.h"

#include <filesystem>
#include <optional>

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

using printing::target_kind;
using printing_test::temp_dir;

struct target_case {
    const char* what;
    std::optional<std::string> value; // relative names are taken inside a scratch directory
    target_kind kind;
    std::string where;
};

class print_target_choice : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::create_directory(scratch / "sheets");
        std::filesystem::create_directory_symlink(scratch / "sheets", scratch / "linked");
        std::filesystem::create_directory(scratch / "cups");
        printing_test::write_file(scratch / "old.prn", "x");
        ASSERT_EQ(mkfifo((scratch / "fifo").c_str(), 0600), 0);
    }

    temp_dir scratch;
    printing_test::scoped_cwd here{scratch.path()};
};

TEST_F(print_target_choice, each_form_of_the_variable)
{
    const target_case cases[] = {
        {"unset", std::nullopt, target_kind::automatic, ""},
        {"empty", "", target_kind::automatic, ""},
        {"the CUPS default", "cups", target_kind::cups, ""},
        {"the CUPS default, colon and no queue", "cups:", target_kind::cups, ""},
        {"a CUPS queue", "cups:Office_Laser", target_kind::cups, "Office_Laser"},
        {"a directory", "sheets", target_kind::directory, "sheets"},
        {"a directory with a trailing slash", "sheets/", target_kind::directory, "sheets/"},
        {"a link to a directory", "linked", target_kind::directory, "linked"},
        // A directory called cups is reached by a path that is not the keyword.
        {"a directory called cups", "./cups", target_kind::directory, "./cups"},
        {"an existing file", "old.prn", target_kind::raw, "old.prn"},
        {"a file still to be made", "new.prn", target_kind::raw, "new.prn"},
        {"a file in a missing directory", "missing/new.prn", target_kind::raw, "missing/new.prn"},
        // Reported as missing when printed to, not taken for a file name.
        {"a missing directory with a trailing slash", "missing/dir/", target_kind::directory, "missing/dir/"},
        {"a FIFO", "fifo", target_kind::raw, "fifo"},
        {"a character device", "/dev/null", target_kind::raw, "/dev/null"},
    };
    for (const target_case& c : cases) {
        const printing::print_target target =
            printing::choose_print_target(c.value ? c.value->c_str() : nullptr);
        EXPECT_EQ(target.kind, c.kind) << c.what;
        EXPECT_EQ(target.where, c.where) << c.what;
    }
}

// The keys of a run apart go beside its output, named so that the two read
// as a pair: "-keys" before the extension, which chooses the kind as before.
TEST(keys_output_beside, names_the_keys_after_the_output)
{
    const struct {
        const char* output;
        const char* keys;
    } cases[] = {
        {"class.pdf", "class-keys.pdf"},
        {"CLASS.PDF", "CLASS-keys.PDF"},
        {"class.prn", "class-keys.prn"},
        {"class", "class-keys"},
        {"week.2/class", "week.2/class-keys"},
        {"week.2/class.pdf", "week.2/class-keys.pdf"},
        {".class", ".class-keys"},
        {"archive.tar.pdf", "archive.tar-keys.pdf"},
    };
    for (const auto& c : cases) {
        const printing::print_target output = printing::choose_output_target(c.output);
        const printing::print_target keys = printing::keys_output_beside(output);
        EXPECT_EQ(keys.where, c.keys) << c.output;
        EXPECT_EQ(keys.kind, output.kind) << c.output;
    }
}

} // namespace
