#include "form/print_message.h"

#include "io/screen_text.h"
#include "options/form_text.h"
#include "run/words.h"

#include <algorithm>
#include <vector>

namespace form {
namespace {

using io::screen_character;
using io::screen_characters;
using io::screen_columns;
using io::screen_text;
using options::message_row_capacity;

std::size_t columns_of(const std::vector<screen_character>& characters, std::size_t from, std::size_t to)
{
    std::size_t columns = 0;
    for (std::size_t i = from; i < to; ++i)
        columns += characters[i].columns;
    return columns;
}

std::string joined(const std::vector<screen_character>& characters, std::size_t from, std::size_t to)
{
    std::string text;
    for (std::size_t i = from; i < to; ++i)
        text += characters[i].text;
    return text;
}

// `name` in at most `room` columns: whole when it fits, otherwise its
// beginning and its end with "..." between. The end gets at least half of
// the columns, and more when that keeps the last part of a path (from its
// last "/", the file name) whole. Never shorter than "...".
std::string shortened(std::string_view name, std::size_t room)
{
    const std::vector<screen_character> characters = screen_characters(name);
    const std::size_t count = characters.size();
    if (columns_of(characters, 0, count) <= room)
        return joined(characters, 0, count);
    const std::string dots = "...";
    if (room <= dots.size())
        return dots;
    const std::size_t left = room - dots.size();

    std::size_t last_part = count;
    for (std::size_t i = count - 1; i-- > 0;)
        if (characters[i].text == "/") {
            last_part = i;
            break;
        }
    const std::size_t last_part_columns = columns_of(characters, last_part, count);
    std::size_t end_room = left - left / 2;
    if (last_part_columns <= left)
        end_room = std::max(end_room, last_part_columns);

    std::size_t end = count;
    std::size_t end_columns = 0;
    while (end > 0 && end_columns + characters[end - 1].columns <= end_room)
        end_columns += characters[--end].columns;
    std::size_t begin = 0;
    std::size_t begin_columns = 0;
    while (begin < end && begin_columns + characters[begin].columns <= left - end_columns)
        begin_columns += characters[begin++].columns;
    return joined(characters, 0, begin) + dots + joined(characters, end, count);
}

// "LEAD NAME TAIL" as the message row shows it whole: the lead and the tail
// (the reason, the job number) always whole, the name in the columns left.
std::string fit_message(std::string_view lead, std::string_view name, std::string_view tail)
{
    const std::size_t fixed = screen_columns(lead) + screen_columns(tail);
    const std::size_t room = message_row_capacity > fixed ? message_row_capacity - fixed : 0;
    return screen_text(lead) + shortened(name, room) + screen_text(tail);
}

// Where nothing was printed the reason matters most: the sheet is named
// (`lead`) only while the name keeps enough of itself to be known,
// otherwise the message does without it (`plain_lead`).
std::string fit_naming_sheet(std::string_view lead, std::string_view plain_lead, std::string_view name,
                             std::string_view tail)
{
    constexpr std::size_t enough = 16;
    const std::size_t fixed = screen_columns(lead) + screen_columns(tail);
    const std::size_t room = message_row_capacity > fixed ? message_row_capacity - fixed : 0;
    if (room >= std::min(screen_columns(name), enough))
        return fit_message(lead, name, tail);
    return fit_message(plain_lead, name, tail);
}

} // namespace

std::string print_job_message(const printing::job_report& report, std::uint32_t seed,
                              worksheet::print_end end)
{
    if (report.what == printing::job_report::outcome::pending)
        return {};
    const run::outcome_words words = run::describe({1, 1, seed, report, end});
    if (words.printed)
        return fit_message(run::capitalised(words.lead), words.where,
                           words.tail + ", sheet " + std::to_string(seed));
    if (words.where.empty())
        return fit_message(run::capitalised(words.lead_naming_sheet), "", words.tail);
    return fit_naming_sheet(run::capitalised(words.lead_naming_sheet), run::capitalised(words.lead),
                            words.where, words.tail);
}

} // namespace form
