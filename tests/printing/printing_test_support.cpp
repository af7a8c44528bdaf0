/*
 * Makes worksheet bytes, drives them through a printer and turns what comes out into something a
 * test can compare. The same bytes go to print_job and to rendered_pdf, whose result is the
 * expected PDF; same_pdf_apart_from_date then compares whole files and pdf_text gives only their
 * words. The report builders fill the fields an outcome does not use with job 0 or an empty
 * reason, so that whole reports can be compared. Rendering or text extraction that fails throws
 * instead of returning an empty result.
 */
#include "printing_test_support.h"

#include "options/settings.h"
#include "printing/target.h"
#include "render/draw.h"
#include "render/page_model.h"
#include "render/paper.h"
#include "test_support/fake_ports.h"
#include "test_support/render.h"
#include "worksheet/random.h"
#include "worksheet/sheet.h"
#include "worksheet/worksheet_pages.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace printing {

void PrintTo(const job_report& report, std::ostream* out)
{
    // Indexed by the numeric value of the outcome, so the order here must follow the enumerators,
    // and a value above 5 would read past the array.
    const char* const names[] = {"delivered", "appended", "saved", "queued", "failed", "cancelled"};
    *out << names[static_cast<int>(report.what)] << " {where \"" << report.where << "\", job "
         << report.job_id << ", reason \"" << report.reason << "\"}";
}

} // namespace printing

namespace printing_test {

using printing::job_report;

job_report delivered(const std::string& device) { return {job_report::outcome::delivered, device, 0, {}}; }

job_report appended(const std::string& file) { return {job_report::outcome::appended, file, 0, {}}; }

job_report saved(const std::string& path) { return {job_report::outcome::saved, path, 0, {}}; }

job_report queued(const std::string& queue, int job_id)
{
    return {job_report::outcome::queued, queue, job_id, {}};
}

job_report failed(const std::string& where, const std::string& reason)
{
    return {job_report::outcome::failed, where, 0, reason};
}

job_report cancelled(const std::string& where, const std::string& reason)
{
    return {job_report::outcome::cancelled, where, 0, reason};
}

std::string worksheet_job(char operation, int pages, char print_large, unsigned seed)
{
    options::worksheet_options values;
    values.operation = operation;
    // The option is a digit character: 2 becomes '2'. Only 0 to 9 work, since 10 would give ':'.
    values.pages = static_cast<char>('0' + pages);
    values.print_large = print_large;
    worksheet::random_generator generator;
    // Only the low 16 bits count, so seeds 1 and 65537 draw the same sheet. The generator is
    // local, so no call affects the next.
    worksheet::seed_random(generator, static_cast<std::uint16_t>(seed));
    return worksheet::sheet_bytes(worksheet::generate_sheet(values, generator));
}

std::string all_byte_values()
{
    std::string bytes;
    for (int round = 0; round < 2; ++round)
        for (int value = 0; value < 256; ++value)
            bytes.push_back(static_cast<char>(value));
    return bytes;
}

job_report print_job(printing::printer& printer, const std::string& bytes)
{
    // Pieces of 1, 2, 3, ... 97 bytes, then again; a flush after every fifth.
    printer.start_job(printing::choose_print_target(std::getenv("TALLORA_PRINTER")));
    std::size_t at = 0;
    // The size wraps from 97 back to 1, and min cuts the last piece: 12 bytes go out as 1, 2, 3, 4
    // and 2. Empty input skips the loop but still starts and finishes a job.
    for (std::size_t piece = 1; at < bytes.size(); piece = piece % 97 + 1) {
        const std::size_t count = std::min(piece, bytes.size() - at);
        printer.write(bytes.data() + at, count);
        at += count;
        if (piece % 5 == 0)
            printer.flush();
    }
    printer.flush();
    return printer.finish_job();
}

std::thread read_fifo(const std::string& fifo, std::size_t count, std::string& received)
{
    return std::thread([fifo, count, &received] {
        // Opening blocks until a writer opens the FIFO, hence the separate thread. `received` is
        // held by reference and must outlive it.
        const int fd = ::open(fifo.c_str(), O_RDONLY | O_CLOEXEC);
        char buffer[4096];
        ssize_t got;
        // The size is tested first, so no read waits for more once `count` is reached; end of file
        // or an error also ends the loop.
        while (received.size() < count && (got = ::read(fd, buffer, sizeof buffer)) > 0)
            received.append(buffer, static_cast<std::size_t>(got));
        ::close(fd);
    });
}

std::string rendered_pdf(const std::string& bytes)
{
    std::string pdf;
    std::string error;
    if (!test_support::render_pdf(render::interpret(bytes), render::default_paper(), pdf, error))
        throw std::runtime_error("render: " + error);
    return pdf;
}

bool same_pdf_apart_from_date(std::string a, std::string b)
{
    // The date has the same length whenever it was taken: blank it out.
    for (std::string* pdf : {&a, &b}) {
        const std::string key = "/CreationDate (";
        const std::size_t start = pdf->find(key);
        // A PDF without the key stays as it is and so still differs from one that has it.
        if (start == std::string::npos)
            continue;
        const std::size_t end = pdf->find(')', start);
        std::fill(pdf->begin() + static_cast<std::ptrdiff_t>(start + key.size()),
                  pdf->begin() + static_cast<std::ptrdiff_t>(end), '-');
    }
    return a == b;
}

std::string pdf_text(const std::string& pdf)
{
    const temp_dir scratch;
    write_file(scratch / "in.pdf", pdf);
    const std::string command =
        "pdftotext -layout '" + (scratch / "in.pdf") + "' '" + (scratch / "out.txt") + "'";
    const int status = std::system(command.c_str());
    // A shell that cannot find pdftotext exits with 127, so a missing tool throws here too.
    if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("pdftotext failed (poppler-utils is needed): " + command);
    return read_file(scratch / "out.txt");
}

} // namespace printing_test
