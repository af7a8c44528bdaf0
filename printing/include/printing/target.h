// Where a print job goes: TALLORA_PRINTER (or --printer) names a printer
// that takes one job after another; -o names one output for a whole run.
#pragma once

#include <string>

namespace printing {

enum class target_kind {
    raw,       // a character device, FIFO or file: the bytes as they are, appended
    directory, // each job a new numbered PDF in this directory
    cups,      // each job a PDF submitted to a CUPS queue
    automatic, // the CUPS default printer if there is one, else a PDF in the current directory
    output,    // -o: every job of the run into one output, raw bytes
    output_pdf // -o FILE.pdf: every job of the run into one PDF
};

struct print_target {
    target_kind kind = target_kind::automatic;
    // The file or directory path for raw, directory and the outputs ("-"
    // for standard output); the queue for cups, empty for the CUPS default
    // destination.
    std::string where;

    friend bool operator==(const print_target&, const print_target&) = default;
};

// The target for a value of TALLORA_PRINTER (null when unset): empty gives
// automatic, "cups" or "cups:" the CUPS default, "cups:QUEUE" that queue, an
// existing directory (or a symbolic link to one) or a path ending in "/" the
// directory, and any other path raw. A file that happens to be called "cups"
// is reached as "./cups".
print_target choose_print_target(const char* value);

// The target for -o PATH: a name ending in ".pdf" (in any case) one PDF,
// anything else the raw bytes; "-" is standard output.
print_target choose_output_target(const std::string& path);

// The output beside `output` that takes the answer keys of a run whose keys
// print apart: "class.pdf" gives "class-keys.pdf", "class.prn"
// "class-keys.prn", "class" "class-keys"; of the same kind.
print_target keys_output_beside(const print_target& output);

// How messages name a target's place: "standard output" for "-".
std::string shown_name(const print_target& target);

} // namespace printing
