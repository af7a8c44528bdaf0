#include "printing/numbered_pdf.h"

#include "io/path.h"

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

int stage_numbered_pdf(const std::string& directory, io::staged_file& file)
{
    return file.open(io::join_path(directory, "tallora.pdf"));
}

std::string publish_numbered_pdf(const std::string& directory, io::staged_file& file, int& error_number)
{
    error_number = 0;
    for (int number = 1; number <= last_number; ++number) {
        const std::string name = numbered_pdf_name(number);
        error_number = file.publish_new(io::join_path(directory, name));
        if (error_number == 0)
            return name;
        if (error_number != EEXIST)
            return {};
    }
    error_number = EEXIST;
    return {};
}

} // namespace printing
