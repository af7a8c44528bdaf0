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

// The same for a sheet's answer key printed as a job of its own: named
// after its sheet's file ("tallora-001.pdf" gives "tallora-001-keys.pdf"),
// or, when that name is taken or `sheet_name` is empty, the first free
// "tallora-NNN-keys.pdf".
std::string publish_keys_pdf(const std::string& directory, io::staged_file& file,
                             const std::string& sheet_name, int& error_number);

} // namespace printing
