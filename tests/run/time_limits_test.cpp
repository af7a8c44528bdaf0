/*
 * Pins down how the text of TALLORA_TIME_LIMITS becomes a set of limits: a named limit replaces
 * its default, the others keep theirs, and one wrong entry makes the parser refuse the whole text.
 * The expected sets come from one helper that fills in the server's defaults unless a case gives
 * its own. The last test goes the other way round: it takes the names out of a refusal and hands
 * them back to the parser, which ties the message to what is parsed.
 */
#include "run/environment.h"
#include "run/time_limits.h"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using run::parse_time_limits;
using run::serve_time_limits;
using run::time_limits;

// The server's limits as the program has them: queues_every, queues,
// print_grace, idle, request, drain.
constexpr serve_time_limits serve_defaults{3s, 2s, 1s, 10s, 10s, 30s};

time_limits with(std::chrono::milliseconds printer, std::chrono::milliseconds cups,
                 std::chrono::milliseconds esc, serve_time_limits serve = serve_defaults)
{
    return {{printer, cups}, esc, serve};
}

TEST(time_limits, defaults_are_todays)
{
    const time_limits defaults;
    EXPECT_EQ(defaults, with(2s, 15s, 600ms));
}

TEST(time_limits, named_limits_replace_their_defaults_and_only_those)
{
    // Both ends of the range are taken, 0ms as well as 86400s, and cups may stand before printer.
    const struct {
        std::string_view text;
        time_limits want;
    } cases[] = {
        {"", with(2s, 15s, 600ms)},
        {"printer=200ms,cups=500ms,esc=100ms", with(200ms, 500ms, 100ms)},
        {"esc=0ms", with(2s, 15s, 0ms)},
        {"cups=3s,printer=1ms", with(1ms, 3s, 600ms)},
        {"printer=86400s", with(86400s, 15s, 600ms)},
        {"queues_every=100ms,queues=300ms,print_grace=300ms",
         with(2s, 15s, 600ms, {100ms, 300ms, 300ms, 10s, 10s, 30s})},
        {"idle=1s,request=1s,drain=0ms", with(2s, 15s, 600ms, {3s, 2s, 1s, 1s, 1s, 0ms})},
        {"drain=5s,cups=1500ms,esc=1ms", with(2s, 1500ms, 1ms, {3s, 2s, 1s, 10s, 10s, 5s})},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parse_time_limits(c.text), c.want) << c.text;
}

TEST(time_limits, anything_else_is_refused_whole)
{
    // 86401s lies one second past the largest value taken above, and the twenty-digit count does
    // not fit in 64 bits. A repeated name is refused although each entry alone would pass.
    const std::string_view refused[] = {
        "printer",         "printer=",         "printer=200",
        "printer=ms",      "printer=-5ms",     "printer=+5ms",
        "printer=5 ms",    "printer=5m",       "printer=1.5s",
        "printer=5msx",    "Printer=5ms",      "paper=5ms",
        "printer=5ms,",    ",printer=5ms",     "printer=5ms,,esc=1ms",
        "esc=1ms,esc=2ms", "printer=86401s",   "cups=99999999999999999999ms",
        " esc=1ms",        "idle=1s,idle=2s",  "Idle=1s",
        "queues-every=1s", "queue=1s",         "queues_every",
        "drain=86401s",    "print_grace=-1ms", "request=1s,",
    };
    for (const std::string_view text : refused)
        EXPECT_EQ(parse_time_limits(text), std::nullopt) << text;
}

} // namespace

// A wrong TALLORA_TIME_LIMITS is refused with the names the parser takes:
// every one of them, and each one a limit of its own.
TEST(time_limits, a_refusal_names_every_limit_the_parser_takes)
{
    const run::environment_settings settings = run::read_environment([](const char* name) -> const char* {
        return std::string_view(name) == "TALLORA_TIME_LIMITS" ? "printer=soon" : nullptr;
    });
    const std::string_view lead = "separated by commas, NAME ";
    const std::size_t at = settings.error.find(lead);
    ASSERT_NE(at, std::string::npos) << settings.error;
    std::string listed = settings.error.substr(at + lead.size());
    // The last name follows " or " instead of a comma; once that is replaced, one separator splits
    // the whole list.
    listed.replace(listed.rfind(" or "), 4, ", ");
    std::string all;
    int names = 0;
    // At the last name find gives npos, so end becomes the size and start moves past it, which
    // ends the loop.
    for (std::size_t start = 0; start <= listed.size(); ++names) {
        const std::size_t end = std::min(listed.find(", ", start), listed.size());
        all += (all.empty() ? "" : ",") + listed.substr(start, end - start) + "=1ms";
        start = end + 2;
    }
    // All nine set to 1 ms leave no default standing.
    const std::optional<time_limits> every = parse_time_limits(all);
    ASSERT_TRUE(every) << all;
    // A name missing from the message would leave its limit at the default, and no default is 1
    // ms.
    EXPECT_EQ(*every, with(1ms, 1ms, 1ms, {1ms, 1ms, 1ms, 1ms, 1ms, 1ms})) << all;
    EXPECT_EQ(names, 9) << all;
}
