// What became of a job, in words. Each face frames them: the form fits them
// to its message row and names the sheet, the command line puts "job i of n"
// before them, the web page answers them with an HTTP status.
#pragma once

#include "run/run.h"

#include <string>

namespace run {

// "printed to " + where + "", "sent to printer " + where + " as job 42",
// "cannot print to " + where + ": reason". The lead and the tail are whole
// words; `where` is the place as the report names it (it may be long, and
// a face may shorten it). A face writes the lead with a capital where it
// starts a sentence.
struct outcome_words {
    bool printed = false;          // the job reached its place, whole or stopped by Esc
    std::string lead;              // "printed to ", "cannot print to "
    std::string lead_naming_sheet; // the same naming the sheet: "cannot print sheet 7 to "
    std::string where;             // empty when the job failed before it reached a place
    std::string tail;              // " as job 42", ": no such file"
};

outcome_words describe(const job_result& result);

// `text` with its first letter a capital, for words that start a sentence.
std::string capitalised(std::string text);

} // namespace run
