/*
 * Gives a finished PDF the first free numbered name in a directory. The caller stages a file,
 * writes the document into it, then publishes it under a plain or a keys name. Both publish
 * functions return the bare file name, or an empty string with the errno in `error_number`.
 */
#include "printing/numbered_pdf.h"

#include "io/path.h"

#include <cerrno>
#include <cstdio>
#include <string_view>

namespace printing {
namespace {

constexpr int last_number = 999999;

// The file name of job number `number` (from 1): "tallora-001.pdf", or
// with a suffix "tallora-001-keys.pdf".
std::string numbered_pdf_name(int number, const char* suffix = "")
{
    char name[48];
    // Three digits are the least, not the most: 7 gives "tallora-007.pdf", 1000 gives
    // "tallora-1000.pdf". The longest, "tallora-999999-keys.pdf", has 23 characters and fits
    // `name`.
    std::snprintf(name, sizeof name, "tallora-%03d%s.pdf", number, suffix);
    return name;
}

std::string publish_first_free(const std::string& directory, io::staged_file& file, const char* suffix,
                               int& error_number)
{
    error_number = 0;
    for (int number = 1; number <= last_number; ++number) {
        const std::string name = numbered_pdf_name(number, suffix);
        error_number = file.publish_new(io::join_path(directory, name));
        if (error_number == 0)
            return name;
        // Only a taken name is worth another number; any other error ends the search.
        if (error_number != EEXIST)
            return {};
    }
    error_number = EEXIST;
    return {};
}

constexpr const char* keys_suffix = "-keys";

} // namespace

int stage_numbered_pdf(const std::string& directory, io::staged_file& file)
{
    return file.open(io::join_path(directory, "tallora.pdf"));
}

std::string publish_numbered_pdf(const std::string& directory, io::staged_file& file, int& error_number)
{
    return publish_first_free(directory, file, "", error_number);
}

std::string publish_keys_pdf(const std::string& directory, io::staged_file& file,
                             const std::string& sheet_name, int& error_number)
{
    constexpr std::string_view extension = ".pdf";
    // "tallora-007.pdf" gives "tallora-007-keys.pdf". If that is taken, or the sheet has no such
    // name, the search below starts at 1, so the numbers may differ.
    if (sheet_name.size() > extension.size() && sheet_name.ends_with(extension)) {
        const std::string name =
            sheet_name.substr(0, sheet_name.size() - extension.size()) + keys_suffix + ".pdf";
        error_number = file.publish_new(io::join_path(directory, name));
        if (error_number == 0)
            return name;
        if (error_number != EEXIST)
            return {};
    }
    return publish_first_free(directory, file, keys_suffix, error_number);
}

} // namespace printing
