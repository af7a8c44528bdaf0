#include "printing_test_support.h"

#include "options/settings.h"
#include "platform/printer.h"
#include "render/draw.h"
#include "render/page_model.h"
#include "render/paper.h"
#include "worksheet/ports.h"
#include "worksheet/problem_store.h"
#include "worksheet/random.h"
#include "worksheet/worksheet_pages.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <sys/wait.h>
#include <unistd.h>

namespace printing_test {
namespace {

struct recording_printer final : printer_port {
    std::string bytes;
    void write(const char* data, std::size_t count) override { bytes.append(data, count); }
    void flush() override {}
};

struct no_keys final : keyboard_port {
    bool key_waiting() override { return false; }
    std::uint16_t read_key() override { return 0; }
};

} // namespace

temp_dir::temp_dir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "tallora-printing-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot make a temporary directory");
    path_ = pattern;
}

temp_dir::~temp_dir()
{
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

scoped_env::scoped_env(const char* name, std::optional<std::string> value) : name_(name)
{
    if (const char* old = std::getenv(name))
        saved_ = old;
    if (value)
        setenv(name, value->c_str(), 1);
    else
        unsetenv(name);
}

scoped_env::~scoped_env()
{
    if (saved_)
        setenv(name_.c_str(), saved_->c_str(), 1);
    else
        unsetenv(name_.c_str());
}

scoped_cwd::scoped_cwd(const std::string& path) : saved_(std::filesystem::current_path().string())
{
    std::filesystem::current_path(path);
}

scoped_cwd::~scoped_cwd()
{
    std::error_code ignored;
    std::filesystem::current_path(saved_, ignored);
}

std::string worksheet_job(char operation, int pages, char print_large, unsigned seed)
{
    worksheet_options = worksheet_options_t{};
    worksheet_options.operation[0] = operation;
    worksheet_options.pages[0] = static_cast<char>('0' + pages);
    worksheet_options.print_large[0] = print_large;
    seed_random(static_cast<std::uint16_t>(seed));
    generate_problems();
    recording_printer printer;
    no_keys keyboard;
    print_worksheet_pages(printer, keyboard);
    return printer.bytes;
}

std::string all_byte_values()
{
    std::string bytes;
    for (int round = 0; round < 2; ++round)
        for (int value = 0; value < 256; ++value)
            bytes.push_back(static_cast<char>(value));
    return bytes;
}

std::string print_job(const std::string& bytes)
{
    // Pieces of 1, 2, 3, ... 97 bytes, then again; a flush after every fifth.
    printer_start_job();
    std::size_t at = 0;
    for (std::size_t piece = 1; at < bytes.size(); piece = piece % 97 + 1) {
        const std::size_t count = std::min(piece, bytes.size() - at);
        printer_write(bytes.data() + at, count);
        at += count;
        if (piece % 5 == 0)
            printer_flush();
    }
    printer_flush();
    return printer_finish_job();
}

std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const std::string& path, const std::string& content)
{
    std::ofstream(path, std::ios::binary) << content;
}

std::vector<std::string> directory_entries(const std::string& path)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string rendered_pdf(const std::string& bytes)
{
    std::string pdf;
    std::string error;
    if (!render::render_pdf(render::interpret(bytes), render::default_paper(), pdf, error))
        throw std::runtime_error("render: " + error);
    return pdf;
}

bool same_pdf_apart_from_date(std::string a, std::string b)
{
    // The date has the same length whenever it was taken: blank it out.
    for (std::string* pdf : {&a, &b}) {
        const std::string key = "/CreationDate (";
        const std::size_t start = pdf->find(key);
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
    if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("pdftotext failed (poppler-utils is needed): " + command);
    return read_file(scratch / "out.txt");
}

} // namespace printing_test
