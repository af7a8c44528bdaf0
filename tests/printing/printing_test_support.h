// Print jobs driven through the platform printer API, and the files,
// directories and environment that the tests set up around them.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace printing_test {

// A CUPS server address where nothing listens, so that no test can reach a
// real printer on the machine it runs on.
inline constexpr const char* no_cups_server = "/nonexistent/tallora-test/cups.sock";

// A directory of its own, removed with everything in it when it goes.
class temp_dir {
public:
    temp_dir();
    ~temp_dir();
    temp_dir(const temp_dir&) = delete;
    temp_dir& operator=(const temp_dir&) = delete;
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Sets (or, with nullopt, unsets) an environment variable for its lifetime.
class scoped_env {
public:
    scoped_env(const char* name, std::optional<std::string> value);
    ~scoped_env();
    scoped_env(const scoped_env&) = delete;
    scoped_env& operator=(const scoped_env&) = delete;

private:
    std::string name_;
    std::optional<std::string> saved_;
};

// Makes `path` the current directory for its lifetime.
class scoped_cwd {
public:
    explicit scoped_cwd(const std::string& path);
    ~scoped_cwd();
    scoped_cwd(const scoped_cwd&) = delete;
    scoped_cwd& operator=(const scoped_cwd&) = delete;

private:
    std::string saved_;
};

// The bytes of a real worksheet job: `pages` pages of `operation` problems
// from a generator seeded with `seed`, with the answer key.
std::string worksheet_job(char operation, int pages, char print_large, unsigned seed);

// Every byte value 0 to 255, twice.
std::string all_byte_values();

// Runs one job through printer_start_job, printer_write in pieces of
// irregular size with a printer_flush now and then, and printer_finish_job;
// answers the finishing message.
std::string print_job(const std::string& bytes);

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& content);

// The names in a directory, sorted, hidden ones included.
std::vector<std::string> directory_entries(const std::string& path);

// The PDF that render makes of `bytes` on the system's paper.
std::string rendered_pdf(const std::string& bytes);

// Two PDFs from the renderer agree byte for byte but for the moment they
// were made at.
bool same_pdf_apart_from_date(std::string a, std::string b);

// The text pdftotext reads from a PDF, laid out as on the page.
std::string pdf_text(const std::string& pdf);

} // namespace printing_test
