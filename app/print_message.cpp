#include "app/print_message.h"

#include "options/form_text.h"

#include <vector>

namespace app {
namespace {

std::string joined(const std::vector<std::string>& characters, std::size_t from = 0)
{
    std::string text;
    for (std::size_t i = from; i < characters.size(); ++i)
        text += characters[i];
    return text;
}

// "LEAD NAME TAIL" as the message row shows it whole: a name too long loses
// its beginning, so that the end of a path, the file name, stays readable.
// Characters the row cannot show become "?".
std::string fit_message(const std::string& lead, const std::string& name, const std::string& tail)
{
    const std::vector<std::string> shown_lead = screen_characters(lead);
    const std::vector<std::string> shown_name = screen_characters(name);
    const std::vector<std::string> shown_tail = screen_characters(tail);
    const std::size_t fixed = shown_lead.size() + shown_tail.size();
    constexpr std::size_t room = message_row_capacity;
    if (fixed + shown_name.size() <= room || fixed + 3 >= room)
        return joined(shown_lead) + joined(shown_name) + joined(shown_tail);
    return joined(shown_lead) + "..." + joined(shown_name, shown_name.size() - (room - fixed - 3)) +
           joined(shown_tail);
}

} // namespace

std::string print_job_message(const printing::job_report& report)
{
    using outcome = printing::job_report::outcome;
    switch (report.what) {
    case outcome::delivered:
    case outcome::pending: return {};
    case outcome::appended:
    case outcome::saved: return fit_message("Printed to ", report.where, "");
    case outcome::queued:
        return fit_message("Sent to printer ", report.where, " as job " + std::to_string(report.job_id));
    case outcome::cancelled: return fit_message("Printing to ", report.where, " cancelled: " + report.reason);
    case outcome::failed: break;
    }
    if (report.where.empty())
        return fit_message("Cannot print: ", "", report.reason);
    return fit_message("Cannot print to ", report.where, ": " + report.reason);
}

} // namespace app
