// Reading a stream from a descriptor within the limits: each limit stops
// the reading with its message, and sheets are handed over as they come.

#include "render/stream.h"
#include "render_test_support.h"
#include "test_support/render.h"

#include <string>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

std::string overstruck_then_nothing()
{
    std::string stream = "ab\f";
    for (int i = 0; i < 2000; ++i)
        stream += "_\b";
    return stream + std::string(2 << 20, '\0');
}

struct limit_case {
    const char* name;
    std::string stream;
    render::stream_limits limits;
    std::vector<std::string> sheets; // the text of the sheets handed over
    const char* error;               // "" when the reading succeeds
};

const limit_case limit_cases[] = {
    {"at_every_limit", "ab\fcd", {5, 2, 2}, {"ab", "cd"}, ""},
    {"one_byte_too_many", "ab\fcd", {4, 2, 2}, {}, "in is longer than 4 bytes, the most that is rendered"},
    {"one_sheet_too_many",
     "ab\fcd",
     {5, 1, 2},
     {"ab"},
     "in has more than 1 sheets, the most that are rendered"},
    {"a_sheet_carries_too_much",
     "ab\fcd",
     {5, 2, 1},
     {},
     "in: sheet 1 has more than 1 characters, the most a sheet may carry"},
    // Overstriking one cell fills a sheet that is never ejected; it is
    // counted while it fills, so the reading stops there and not at the
    // byte limit, after a megabyte of bytes that print nothing.
    {"the_sheet_in_the_printer_carries_too_much",
     overstruck_then_nothing(),
     {1 << 20, 10, 1000},
     {"ab"},
     "in: sheet 2 has more than 1000 characters, the most a sheet may carry"},
};

void PrintTo(const limit_case& c, std::ostream* out) { *out << c.name; }

class limits : public scratch_directory, public testing::WithParamInterface<limit_case> {};

TEST_P(limits, stop_the_reading_with_their_message)
{
    const limit_case& c = GetParam();
    write("in", c.stream);
    const int fd = open(path("in").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    std::vector<std::string> handed;
    std::string error;
    const bool ok = render::read_sheets(
        fd, "in", c.limits,
        [&](render::page&& sheet, std::string&) {
            handed.push_back(test_support::page_text(sheet));
            return true;
        },
        error);
    close(fd);
    EXPECT_EQ(ok, std::string(c.error).empty());
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(handed, c.sheets);
}

INSTANTIATE_TEST_SUITE_P(streams, limits, testing::ValuesIn(limit_cases),
                         [](const auto& p) { return std::string(p.param.name); });

class reading : public scratch_directory {};

TEST_F(reading, a_failing_taker_and_a_failing_read_give_their_reasons)
{
    write("in", "a\fb\fc");
    const int fd = open(path("in").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    int taken = 0;
    std::string error;
    EXPECT_FALSE(render::read_sheets(
        fd, "in", {},
        [&](render::page&&, std::string& problem) {
            problem = "cannot write out.pdf: No space left on device";
            return ++taken < 2;
        },
        error));
    close(fd);
    EXPECT_EQ(taken, 2);
    EXPECT_EQ(error, "cannot write out.pdf: No space left on device");

    const int directory = open(dir_.path().c_str(), O_RDONLY | O_DIRECTORY);
    EXPECT_FALSE(render::read_sheets(
        directory, "here", {}, [](render::page&&, std::string&) { return true; }, error));
    close(directory);
    EXPECT_EQ(error, "cannot read here: Is a directory");
}

} // namespace
