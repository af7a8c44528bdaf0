/*
 * Parses the text of the time limits, starting from the defaults and overwriting each field that
 * is named. One table ties names to fields, and both the parser and the list of names for messages
 * walk it, so a new row reaches both. One bad item rejects the whole text, so limits are never
 * half applied.
 */
#include "run/time_limits.h"

#include <charconv>
#include <cstdint>

namespace run {
namespace {

using std::chrono::milliseconds;

struct limit_name {
    std::string_view name;
    // Gives a reference into the limits passed in, so one table can reach fields at different
    // depths.
    milliseconds& (*field)(time_limits&);
};

const limit_name limit_names[] = {
    {"printer", [](time_limits& l) -> milliseconds& { return l.printing.printer_patience; }},
    {"cups", [](time_limits& l) -> milliseconds& { return l.printing.cups_exchange; }},
    {"esc", [](time_limits& l) -> milliseconds& { return l.esc_grace; }},
    {"queues_every", [](time_limits& l) -> milliseconds& { return l.serve.queues_every; }},
    {"queues", [](time_limits& l) -> milliseconds& { return l.serve.queues; }},
    {"print_grace", [](time_limits& l) -> milliseconds& { return l.serve.print_grace; }},
    {"idle", [](time_limits& l) -> milliseconds& { return l.serve.idle; }},
    {"request", [](time_limits& l) -> milliseconds& { return l.serve.request; }},
    {"drain", [](time_limits& l) -> milliseconds& { return l.serve.drain; }},
};

struct unit {
    std::string_view suffix;
    std::int64_t milliseconds;
};

// "ms" must come first, as it also ends in "s": tried as seconds, "250ms" would leave "250m" and
// be refused.
const unit units[] = {{"ms", 1}, {"s", 1000}};

// A day: far beyond any wait a test wants, and safe from overflow.
constexpr std::int64_t longest = 24 * 60 * 60 * 1000;

std::optional<milliseconds> parse_duration(std::string_view text)
{
    for (const unit& u : units) {
        // At least one character must stand before the suffix, which also keeps digits.front()
        // valid below.
        if (text.size() <= u.suffix.size() || !text.ends_with(u.suffix))
            continue;
        const std::string_view digits = text.substr(0, text.size() - u.suffix.size());
        std::int64_t value = 0;
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        // Digits only: from_chars takes a leading minus sign.
        if (error != std::errc() || end != digits.data() + digits.size() || digits.front() == '-' ||
            value > longest / u.milliseconds)
            return std::nullopt;
        // The bound was checked by division before multiplying: "86400s" is the longest in
        // seconds, and "86401s" is refused.
        return milliseconds(value * u.milliseconds);
    }
    return std::nullopt;
}

} // namespace

std::optional<time_limits> parse_time_limits(std::string_view text)
{
    time_limits limits;
    if (text.empty())
        return limits;
    // Runs parallel to limit_names, to catch a name given twice.
    bool given[std::size(limit_names)] = {};
    for (;;) {
        const std::size_t comma = text.find(',');
        const std::string_view item = text.substr(0, comma);
        const std::size_t equals = item.find('=');
        if (equals == std::string_view::npos)
            return std::nullopt;
        const std::string_view name = item.substr(0, equals);
        const std::optional<milliseconds> value = parse_duration(item.substr(equals + 1));
        std::size_t i = 0;
        while (i < std::size(limit_names) && limit_names[i].name != name)
            ++i;
        if (!value || i == std::size(limit_names) || given[i])
            return std::nullopt;
        given[i] = true;
        limit_names[i].field(limits) = *value;
        if (comma == std::string_view::npos)
            return limits;
        // After a trailing comma the rest is empty, has no "=" and is refused on the next round.
        text.remove_prefix(comma + 1);
    }
}

std::string time_limit_names()
{
    std::string names;
    for (std::size_t i = 0; i < std::size(limit_names); ++i) {
        if (i > 0)
            names += i + 1 < std::size(limit_names) ? ", " : " or ";
        names += limit_names[i].name;
    }
    return names;
}

} // namespace run
