/*
 * Puts a job's report into words. describe looks up the outcome, together with whether the job was
 * stopped, in a table of the outcomes that count as printed; a report without a row there is
 * worded as cancelled or as a failure, with its reason.
 */
#include "run/words.h"

namespace run {
namespace {

using outcome = printing::job_report::outcome;

// The words of each outcome; `stopped`: Esc stopped the job before its
// answer key.
struct outcome_phrase {
    outcome what;
    bool stopped;
    const char* lead;
};

// An outcome needs a row for each value of `stopped`, since describe takes a missing row as not
// printed.
constexpr outcome_phrase printed_phrases[] = {
    {outcome::delivered, false, "printed to "},
    {outcome::appended, false, "printed to "},
    {outcome::saved, false, "printed to "},
    {outcome::delivered, true, "printing stopped, no answer key: "},
    {outcome::appended, true, "printing stopped, no answer key: "},
    {outcome::saved, true, "printing stopped, no answer key: "},
    {outcome::queued, false, "sent to printer "},
    {outcome::queued, true, "stopped, no answer key: sent to "},
};

} // namespace

std::string capitalised(std::string text)
{
    // Changes only the letters a to z, so an empty text or one starting with another character
    // comes back as it was.
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z')
        text[0] = static_cast<char>(text[0] - 'a' + 'A');
    return text;
}

outcome_words describe(const job_result& result)
{
    const printing::job_report& report = result.report;
    const bool stopped = result.end == worksheet::print_end::interrupted;
    outcome_words words;
    words.where = report.where;
    for (const outcome_phrase& phrase : printed_phrases)
        if (phrase.what == report.what && phrase.stopped == stopped) {
            words.printed = true;
            words.lead = words.lead_naming_sheet = phrase.lead;
            if (report.what == outcome::queued)
                words.tail = " as job " + std::to_string(report.job_id);
            return words;
        }
    // A sheet is named by its seed and not by its place in the run.
    const std::string sheet = "sheet " + std::to_string(result.seed);
    if (report.what == outcome::cancelled) {
        words.lead = "printing to ";
        words.lead_naming_sheet = "printing " + sheet + " to ";
        words.tail = " cancelled: " + report.reason;
    } else if (report.where.empty()) {
        // With no place between them, the lead brings the colon and the tail is the bare reason.
        words.lead = "cannot print: ";
        words.lead_naming_sheet = "cannot print " + sheet + ": ";
        words.tail = report.reason;
    } else {
        words.lead = "cannot print to ";
        words.lead_naming_sheet = "cannot print " + sheet + " to ";
        words.tail = ": " + report.reason;
    }
    return words;
}

} // namespace run
