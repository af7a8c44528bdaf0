// The PDF writer (render::pdf_stream) on the sheets of any printer stream.
//
// An input is a printer stream; its sheets (at most 20) are drawn into one
// PDF in memory, each with a note of the input's first bytes.
//
// Properties: the document is whole: it starts with the PDF header and ends
// with the end-of-file mark, startxref names where the cross-reference table
// stands, every object the table lists begins where the table says, and the
// page tree counts one page for each sheet drawn. (Every corpus file's PDF is
// also put through qpdf --check by a test of its own.)
#include "fuzz_check.h"
#include "render/draw.h"
#include "render/page_model.h"
#include "render/paper.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::size_t most_sheets = 20;

// The number that `pdf` holds at `at`, or -1.
long number_at(const std::string& pdf, std::size_t at)
{
    if (at >= pdf.size() || pdf[at] < '0' || pdf[at] > '9')
        return -1;
    return std::strtol(pdf.c_str() + at, nullptr, 10);
}

void check_document(const std::string& pdf, std::size_t pages)
{
    fuzz_check(pdf.starts_with("%PDF-1."), "a PDF starts with its header");
    fuzz_check(pdf.ends_with("%%EOF\n"), "a PDF ends with its end-of-file mark");
    const std::size_t start = pdf.rfind("startxref\n");
    fuzz_check(start != std::string::npos, "a PDF says where its table stands");
    const long table = number_at(pdf, start + 10);
    fuzz_check(table > 0 && static_cast<std::size_t>(table) < pdf.size() &&
                   pdf.compare(static_cast<std::size_t>(table), 5, "xref\n") == 0,
               "startxref names the cross-reference table");
    std::size_t at = static_cast<std::size_t>(table) + 5;
    fuzz_check(number_at(pdf, at) == 0, "the table starts at object 0");
    const long objects = number_at(pdf, pdf.find(' ', at) + 1);
    fuzz_check(objects > 1, "the table lists objects");
    at = pdf.find('\n', at) + 1 + 20; // the free entry of object 0
    for (long object = 1; object < objects; ++object, at += 20) {
        const long offset = number_at(pdf, at);
        const std::string head = std::to_string(object) + " 0 obj";
        fuzz_check(offset > 0 && pdf.compare(static_cast<std::size_t>(offset), head.size(), head) == 0,
                   "each object begins where the table says");
    }
    const std::string count = "/Type /Pages /Count " + std::to_string(pages);
    fuzz_check(pdf.find(count) != std::string::npos, "the page tree counts every sheet");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view stream(reinterpret_cast<const char*>(data), size);
    render::page_model model = render::interpret(stream);
    if (model.pages.size() > most_sheets)
        model.pages.resize(most_sheets);
    std::string pdf;
    render::pdf_stream document(render::paper{"a4", 595.276, 841.89}, {"title", "", "", ""},
                                [&pdf](std::string_view bytes) {
                                    pdf.append(bytes);
                                    return 0;
                                });
    const std::vector<render::page_note> notes{{20, 830, 7, std::string(stream.substr(0, 40))}};
    std::string error;
    bool good = true;
    for (const render::page& sheet : model.pages)
        good = good && document.add(sheet, notes, error);
    fuzz_check(good, "a sheet on the form always draws");
    const bool finished = document.finish(error);
    fuzz_check(finished == !model.pages.empty(), "a PDF ends well when it has a page");
    if (finished)
        check_document(pdf, model.pages.size());
    return 0;
}
