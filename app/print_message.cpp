#include "app/print_message.h"

namespace {

// The width of the form's message row.
constexpr std::size_t message_width = 76;

// "LEAD NAME TAIL" within the message row: a name too long loses its
// beginning, so the end of a path, the file name, stays readable.
std::string fit_message(const std::string& lead, const std::string& name, const std::string& tail)
{
    const std::size_t fixed = lead.size() + tail.size();
    if (fixed + name.size() <= message_width || fixed + 3 >= message_width)
        return lead + name + tail;
    return lead + "..." + name.substr(name.size() - (message_width - fixed - 3)) + tail;
}

} // namespace

std::string print_job_message(const printing::job_report& report)
{
    using outcome = printing::job_report::outcome;
    switch (report.what) {
    case outcome::delivered: return {};
    case outcome::saved: return fit_message("Printed to ", report.where, "");
    case outcome::queued:
        return fit_message("Sent to printer ", report.where, " as job " + std::to_string(report.job_id));
    case outcome::failed: break;
    }
    if (report.where.empty())
        return "Cannot print: " + report.reason;
    return fit_message("Cannot print to ", report.where, ": " + report.reason);
}
