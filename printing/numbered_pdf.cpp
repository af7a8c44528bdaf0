#include "printing/numbered_pdf.h"

#include "io/path.h"
#include "io/staged_file.h"

#include <cerrno>
#include <cstdio>

namespace printing {
namespace {

constexpr int last_number = 999999;

// The file name of job number `number` (from 1): "tallora-001.pdf".
std::string numbered_pdf_name(int number)
{
    char name[32];
    std::snprintf(name, sizeof name, "tallora-%03d.pdf", number);
    return name;
}

} // namespace

std::string publish_numbered_pdf(const std::string& directory, std::string_view pdf, int& error_number)
{
    io::staged_file file;
    error_number = file.open(io::join_path(directory, "tallora.pdf"));
    if (error_number == 0)
        error_number = file.write(pdf);
    for (int number = 1; error_number == 0 && number <= last_number; ++number) {
        const std::string name = numbered_pdf_name(number);
        error_number = file.publish_new(io::join_path(directory, name));
        if (error_number == 0)
            return name;
        if (error_number == EEXIST)
            error_number = 0;
        else
            return {};
    }
    if (error_number == 0)
        error_number = EEXIST;
    return {};
}

} // namespace printing
