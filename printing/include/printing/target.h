// Where a print job goes, as TALLORA_PRINTER names it.
#pragma once

#include <string>

namespace printing {

enum class target_kind {
    raw,       // a character device, FIFO or file: the bytes as they are, appended
    directory, // each job a new numbered PDF in this directory
    cups,      // each job a PDF submitted to a CUPS queue
    automatic, // the CUPS default printer if there is one, else a PDF in the current directory
};

struct print_target {
    target_kind kind = target_kind::automatic;
    // The file or directory path for raw and directory; the queue for cups,
    // empty for the CUPS default destination.
    std::string where;
};

// The target for a value of TALLORA_PRINTER (null when unset): empty gives
// automatic, "cups" or "cups:" the CUPS default, "cups:QUEUE" that queue, an
// existing directory (or a symbolic link to one) or a path ending in "/" the
// directory, and any other path raw. A file that happens to be called "cups" is reached as "./cups".
print_target choose_print_target(const char* value);

} // namespace printing
