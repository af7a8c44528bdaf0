// tallora-pdf: renders a printer byte stream as the sheets an Epson-compatible
// printer would eject, as a PDF or as one PNG image per sheet.

#include "io/path.h"
#include "render/draw.h"
#include "render/page_model.h"
#include "render/paper.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr const char* usage = "usage: tallora-pdf [-o OUT.pdf|OUT.png] [--paper a4|letter] [FILE]\n";

struct arguments {
    std::string input; // empty for standard input
    std::string output;
    std::string paper_name;
};

int fail(const std::string& message)
{
    std::fprintf(stderr, "tallora-pdf: %s\n", message.c_str());
    return 1;
}

// Exit status 2 marks misuse of the command line and prints the usage line as well; fail() answers
// 1 for errors while working.
int usage_error(const std::string& message)
{
    std::fprintf(stderr, "tallora-pdf: %s\n%s", message.c_str(), usage);
    return 2;
}

bool ends_with_ignoring_case(std::string_view text, std::string_view suffix)
{
    if (text.size() < suffix.size())
        return false;
    text.remove_prefix(text.size() - suffix.size());
    for (std::size_t i = 0; i < suffix.size(); ++i) {
        // Only ASCII letters are folded, whatever the locale; other bytes must match exactly.
        const auto lower = [](char c) {
            return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        };
        if (lower(text[i]) != lower(suffix[i]))
            return false;
    }
    return true;
}

// FILE with its extension replaced by ".pdf"; "tallora.pdf" for standard
// input. Never the input's own name.
std::string default_output(const std::string& input)
{
    if (input.empty())
        return "tallora.pdf";
    const io::path_parts parts = io::split_path(input);
    const std::size_t dot = parts.name.rfind('.');
    // A dot at the start of the name begins no extension: ".prn" becomes ".prn.pdf", while
    // "job.prn" becomes "job.pdf".
    const bool has_extension = dot != std::string::npos && dot > 0;
    const std::string name =
        parts.directory + (has_extension ? parts.name.substr(0, dot) : parts.name) + ".pdf";
    // "job.pdf" would come back as itself and the output would replace the input, so it becomes
    // "job.pdf.pdf".
    return name == input ? input + ".pdf" : name;
}

// Parses the command line; answers an error message on misuse.
std::optional<std::string> parse(int argc, char** argv, arguments& args)
{
    bool input_given = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // Takes the value from the argument itself, as in "--paper=a4", or else from the next one,
        // which ++i consumes so that the loop does not see it as an input file. That next argument
        // is taken as it is, even when it begins with a dash.
        const auto value = [&](std::string_view option, std::string& into) -> std::optional<std::string> {
            if (arg.size() > option.size() && arg.substr(0, option.size()) == option &&
                arg[option.size()] == '=') {
                into = arg.substr(option.size() + 1);
                return std::nullopt;
            }
            if (i + 1 >= argc)
                return "option " + std::string(option) + " needs a value";
            into = argv[++i];
            return std::nullopt;
        };
        std::optional<std::string> problem;
        if (arg == "-o" || arg == "--output" || arg.rfind("--output=", 0) == 0) {
            // The second character tells the spellings apart: 'o' in "-o", '-' in both forms of
            // "--output".
            problem = value(arg[1] == 'o' ? "-o" : "--output", args.output);
        } else if (arg == "--paper" || arg.rfind("--paper=", 0) == 0) {
            problem = value("--paper", args.paper_name);
        } else if (arg.size() > 1 && arg[0] == '-') {
            problem = "unknown option " + std::string(arg);
        } else if (input_given) {
            problem = "more than one input file";
        } else {
            // A lone "-" gets here because the option test needs at least two characters. It
            // leaves args.input empty, so input_given is what catches a second file after it.
            input_given = true;
            args.input = arg == "-" ? "" : std::string(arg);
        }
        if (problem)
            return problem;
    }
    // This waits until the whole line is parsed, since FILE may come after the options. An empty
    // value, as in "--output=", gets the default too.
    if (args.output.empty())
        args.output = default_output(args.input);
    return std::nullopt;
}

bool read_all(std::FILE* in, std::string& bytes)
{
    char buffer[65536];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0)
        bytes.append(buffer, n);
    // fread() answers 0 both at the end of the input and on an error; the error flag tells them
    // apart.
    return !std::ferror(in);
}

// Reads the whole input; on failure answers the message.
std::optional<std::string> read_input(const std::string& path, std::string& bytes)
{
    if (path.empty()) {
        if (read_all(stdin, bytes))
            return std::nullopt;
        return std::string("cannot read standard input: ") + std::strerror(errno);
    }
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (!in)
        return "cannot read " + path + ": " + std::strerror(errno);
    const bool ok = read_all(in, bytes);
    // fclose() may change errno before the message is built.
    const int saved = errno;
    std::fclose(in);
    if (!ok)
        return "cannot read " + path + ": " + std::strerror(saved);
    return std::nullopt;
}

} // namespace

int main(int argc, char** argv)
{
    arguments args;
    if (const auto problem = parse(argc, argv, args))
        return usage_error(*problem);

    render::paper sheet;
    // The paper name is settled before the input is read, so a wrong one ends with the usage error
    // at once rather than after waiting for standard input.
    if (args.paper_name.empty()) {
        sheet = render::default_paper();
    } else if (const auto named = render::paper_named(args.paper_name)) {
        sheet = *named;
    } else {
        return usage_error("unknown paper size " + args.paper_name);
    }

    std::string bytes;
    if (const auto problem = read_input(args.input, bytes))
        return fail(*problem);

    const render::page_model model = render::interpret(bytes);
    if (model.pages.empty())
        return fail("nothing to print in " +
                    (args.input.empty() ? std::string("standard input") : args.input));

    std::string error;
    std::vector<std::string> written;
    // The output's extension alone picks the format: ".png" in upper or lower case gives PNG
    // images, and another name, even one without an extension, gives a PDF.
    const bool ok =
        ends_with_ignoring_case(args.output, ".png")
            ? render::write_png_pages(model, args.output, sheet, render::default_png_dpi, written, error)
            : render::write_pdf(model, args.output, sheet, error);
    return ok ? 0 : fail(error);
}
