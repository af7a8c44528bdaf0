#include "run/time_limits.h"

#include <chrono>
#include <optional>
#include <string_view>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using run::parse_time_limits;
using run::time_limits;

time_limits with(std::chrono::milliseconds printer, std::chrono::milliseconds cups,
                 std::chrono::milliseconds esc)
{
    return {{printer, cups}, esc};
}

TEST(time_limits, defaults_are_todays)
{
    const time_limits defaults;
    EXPECT_EQ(defaults, with(2s, 15s, 600ms));
}

TEST(time_limits, named_limits_replace_their_defaults_and_only_those)
{
    const struct {
        std::string_view text;
        time_limits want;
    } cases[] = {
        {"", with(2s, 15s, 600ms)},
        {"printer=200ms,cups=500ms,esc=100ms", with(200ms, 500ms, 100ms)},
        {"esc=0ms", with(2s, 15s, 0ms)},
        {"cups=3s,printer=1ms", with(1ms, 3s, 600ms)},
        {"printer=86400s", with(86400s, 15s, 600ms)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parse_time_limits(c.text), c.want) << c.text;
}

TEST(time_limits, anything_else_is_refused_whole)
{
    const std::string_view refused[] = {
        "printer",         "printer=",       "printer=200",
        "printer=ms",      "printer=-5ms",   "printer=+5ms",
        "printer=5 ms",    "printer=5m",     "printer=1.5s",
        "printer=5msx",    "Printer=5ms",    "paper=5ms",
        "printer=5ms,",    ",printer=5ms",   "printer=5ms,,esc=1ms",
        "esc=1ms,esc=2ms", "printer=86401s", "cups=99999999999999999999ms",
        " esc=1ms",
    };
    for (const std::string_view text : refused)
        EXPECT_EQ(parse_time_limits(text), std::nullopt) << text;
}

} // namespace
