// Print jobs kept as numbered PDF files: tallora-001.pdf, tallora-002.pdf, ...
#pragma once

#include <string>
#include <string_view>

namespace printing {

// Writes `pdf` into `directory` (empty: the current directory) under the
// first numbered name that is free. The content goes to a temporary file
// first and gets its name only when it is complete and synced, so a
// numbered file is never partial; an existing file is never replaced, even
// one that appears while this runs. Answers the name taken (without the
// directory), or empty with `error_number` set.
std::string publish_numbered_pdf(const std::string& directory, std::string_view pdf, int& error_number);

} // namespace printing
