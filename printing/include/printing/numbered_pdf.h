// Print jobs kept as numbered PDF files: tallora-001.pdf, tallora-002.pdf, ...
#pragma once

#include "io/staged_file.h"

#include <string>

namespace printing {

// Where a job's PDF is written before it has a number: a staged file in
// `directory` (empty: the current directory). Answers 0 or the errno.
int stage_numbered_pdf(const std::string& directory, io::staged_file& file);

// Gives the staged file, complete, the first numbered name in `directory`
// that is free; an existing file is never replaced, even one that appears
// while this runs. Answers the name taken (without the directory), or empty
// with `error_number` set.
std::string publish_numbered_pdf(const std::string& directory, io::staged_file& file, int& error_number);

} // namespace printing
