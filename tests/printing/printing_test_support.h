// Print jobs driven through the printing layer, and what the tests compare
// them with.
#pragma once

#include "printing/printer.h"
#include "test_support/files.h"

#include <ostream>
#include <string>
#include <thread>

namespace printing {
// How a failed comparison shows a report.
void PrintTo(const job_report& report, std::ostream* out);
} // namespace printing

namespace printing_test {

using test_support::directory_entries;
using test_support::read_file;
using test_support::scoped_cwd;
using test_support::scoped_env;
using test_support::temp_dir;
using test_support::write_file;

// A CUPS server address where nothing listens, so that no test can reach a
// real printer on the machine it runs on.
inline constexpr const char* no_cups_server = "/nonexistent/tallora-test/cups.sock";

// The reports a job can end with.
printing::job_report delivered(const std::string& device);
printing::job_report appended(const std::string& file);
printing::job_report saved(const std::string& path);
printing::job_report queued(const std::string& queue, int job_id);
printing::job_report failed(const std::string& where, const std::string& reason);
printing::job_report cancelled(const std::string& where, const std::string& reason);

// The bytes of a real worksheet job: `pages` pages of `operation` problems
// from a generator seeded with `seed`, with the answer key.
std::string worksheet_job(char operation, int pages, char print_large, unsigned seed);

// Every byte value 0 to 255, twice.
std::string all_byte_values();

// Runs one job on `printer` to the target TALLORA_PRINTER names: start_job,
// write in pieces of irregular size with a flush now and then, finish_job.
printing::job_report print_job(printing::printer& printer, const std::string& bytes);

// Reads `fifo` alongside the test until `count` bytes have come, into
// `received`; join the thread to have them all.
std::thread read_fifo(const std::string& fifo, std::size_t count, std::string& received);

// The PDF that render makes of `bytes` on the system's paper.
std::string rendered_pdf(const std::string& bytes);

// Two PDFs from the renderer agree byte for byte but for the moment they
// were made at.
bool same_pdf_apart_from_date(std::string a, std::string b);

// The text pdftotext reads from a PDF, laid out as on the page.
std::string pdf_text(const std::string& pdf);

} // namespace printing_test
