// tallora-pdf: renders a printer byte stream as the sheets an Epson-compatible
// printer would eject, as a PDF or as one PNG image per sheet.

#include "io/output_file.h"
#include "io/path.h"
#include "io/screen_text.h"
#include "io/staged_file.h"
#include "render/draw.h"
#include "render/page_model.h"
#include "render/paper.h"
#include "render/stream.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr const char* usage = "Usage: tallora-pdf [-o OUT.pdf|OUT.png|-] [--paper NAME] [FILE]\n";
constexpr const char* usage_hint = "Try 'tallora-pdf --help' for more information.\n";

// --help: what each option does, then every paper name --paper takes.
std::string help_text()
{
    std::string text = std::string(usage) +
                       "       tallora-pdf -h | --help | --version\n"
                       "\n"
                       "Draws FILE, a byte stream for an Epson-compatible printer, as the sheets the\n"
                       "printer would print it on. Without FILE, or with -, reads standard input.\n"
                       "  -o, --output OUT  where the sheets go: a name ending in .png gets a PNG image\n"
                       "                    per sheet (page.png: page-1.png, page-2.png, ...), - puts\n"
                       "                    the PDF on standard output, any other name gets a PDF;\n"
                       "                    by default FILE with its extension replaced by .pdf, or\n"
                       "                    tallora.pdf for standard input\n"
                       "  --paper NAME      the paper of the pages, one of those below in any case; by\n"
                       "                    default the system's (PAPERSIZE, /etc/papersize)\n"
                       "  -h, --help        show this text and exit\n"
                       "  --version         show the version and exit\n"
                       "\n"
                       "Paper names:\n";
    constexpr std::size_t width = 79;
    std::string line;
    for (const std::string& name : render::paper_names()) {
        if (!line.empty() && line.size() + 1 + name.size() > width) {
            text.append(line).append("\n");
            line.clear();
        }
        line.append(line.empty() ? " " : "").append(" ").append(name);
    }
    if (!line.empty())
        text.append(line).append("\n");
    return text.append("\n"
                       "Exit status: 0 when the output is written, 1 when it is not, 2 for a usage\n"
                       "error. See tallora-pdf(1).\n");
}

enum class request { render, help, version };

struct arguments {
    request asked = request::render;
    std::string input; // empty for standard input
    bool input_given = false;
    std::string output; // "-" for standard output
    std::string paper_name;
};

// One line on standard error. A message may repeat a path, an option or a
// paper name as given, which may hold any byte: it shows as io::screen_text
// shows it, so that the line stays one line and sends nothing the terminal
// would act on.
void say(const std::string& message)
{
    std::fprintf(stderr, "tallora-pdf: %s\n", io::screen_text(message).c_str());
}

int fail(const std::string& message)
{
    say(message);
    return 1;
}

int usage_error(const std::string& message)
{
    say(message);
    std::fprintf(stderr, "%s%s", usage, usage_hint);
    return 2;
}

// Writes the text of --help or --version; fails only when standard output
// does not take it.
int print_text(const std::string& text)
{
    if (std::fputs(text.c_str(), stdout) < 0 || std::fflush(stdout) != 0)
        return fail(std::string("cannot write to standard output: ") + std::strerror(errno));
    return 0;
}

bool ends_with_ignoring_case(std::string_view text, std::string_view suffix)
{
    if (text.size() < suffix.size())
        return false;
    text.remove_prefix(text.size() - suffix.size());
    for (std::size_t i = 0; i < suffix.size(); ++i) {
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
    const bool has_extension = dot != std::string::npos && dot > 0;
    const std::string name =
        parts.directory + (has_extension ? parts.name.substr(0, dot) : parts.name) + ".pdf";
    return name == input ? input + ".pdf" : name;
}

// Parses the command line; answers an error message on misuse. -h, --help
// and --version end the parsing: what follows them is not looked at.
std::optional<std::string> parse(int argc, char** argv, arguments& args)
{
    bool& input_given = args.input_given;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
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
        if (arg == "-h" || arg == "--help" || arg == "--version") {
            args.asked = arg == "--version" ? request::version : request::help;
            return std::nullopt;
        }
        std::optional<std::string> problem;
        if (arg == "-o" || arg == "--output" || arg.rfind("--output=", 0) == 0) {
            problem = value(arg[1] == 'o' ? "-o" : "--output", args.output);
        } else if (arg == "--paper" || arg.rfind("--paper=", 0) == 0) {
            problem = value("--paper", args.paper_name);
        } else if (arg.size() > 1 && arg[0] == '-') {
            problem = "unknown option " + std::string(arg);
        } else if (input_given) {
            problem = "more than one input file";
        } else {
            input_given = true;
            args.input = arg == "-" ? "" : std::string(arg);
        }
        if (problem)
            return problem;
    }
    if (args.output.empty())
        args.output = default_output(args.input);
    return std::nullopt;
}

// The name of a stream or output in messages.
std::string shown(const std::string& path, const char* standard)
{
    return path.empty() || path == "-" ? std::string(standard) : path;
}

// Closes an input file it opened.
struct input {
    int fd = -1;
    ~input()
    {
        if (fd > STDIN_FILENO)
            ::close(fd);
    }
};

int render_pdf(int in, const arguments& args, const render::paper& sheet)
{
    const std::string in_name = shown(args.input, "standard input");
    const std::string out_name = shown(args.output, "standard output");
    io::output_file out;
    if (const int problem = out.open(args.output); problem != 0)
        return fail("cannot write " + out_name + ": " + std::strerror(problem));
    render::pdf_stream pdf(sheet, {}, [&out](std::string_view bytes) { return out.write(bytes); });
    // A font that cannot be embedded says so in its own words.
    const auto failed = [&](const std::string& reason) {
        return pdf.output_failed() ? "cannot write " + out_name + ": " + reason : reason;
    };
    std::string error;
    const bool read = render::read_sheets(
        in, in_name, render::stream_limits{},
        [&](render::page&& page, std::string& problem) {
            if (pdf.add(page, problem))
                return true;
            problem = failed(problem);
            return false;
        },
        error);
    if (!read)
        return fail(error);
    if (pdf.pages() == 0)
        return fail("nothing to print in " + in_name);
    if (!pdf.finish(error))
        return fail(failed(error));
    if (const int problem = out.commit(); problem != 0)
        return fail("cannot write " + out_name + ": " + std::strerror(problem));
    return 0;
}

int render_png(int in, const arguments& args, const render::paper& sheet)
{
    const std::string in_name = shown(args.input, "standard input");
    render::png_pages pages(args.output, sheet, render::default_png_dpi);
    std::string error;
    const bool read = render::read_sheets(
        in, in_name, render::stream_limits{},
        [&](render::page&& page, std::string& problem) { return pages.add(page, problem); }, error);
    if (!read)
        return fail(error);
    if (pages.pages() == 0)
        return fail("nothing to print in " + in_name);
    std::vector<std::string> written;
    return pages.commit(written, error) ? 0 : fail(error);
}

int run(int argc, char** argv)
{
    arguments args;
    if (const auto problem = parse(argc, argv, args))
        return usage_error(*problem);
    if (args.asked == request::help)
        return print_text(help_text());
    if (args.asked == request::version)
        return print_text("tallora-pdf " TALLORA_VERSION "\n");
    if (!args.input_given && ::isatty(STDIN_FILENO))
        return usage_error("no FILE given, and standard input is a terminal: name a FILE or pipe a "
                           "printer stream in");

    render::paper sheet;
    if (args.paper_name.empty()) {
        std::string warning;
        sheet = render::default_paper(warning);
        if (!warning.empty())
            say("warning: " + warning);
    } else if (const auto named = render::paper_named(args.paper_name)) {
        sheet = *named;
    } else {
        return usage_error("unknown paper size " + args.paper_name);
    }

    input in;
    in.fd = args.input.empty() ? STDIN_FILENO : ::open(args.input.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (in.fd < 0)
        return fail("cannot read " + args.input + ": " + std::strerror(errno));

    const bool png = args.output != "-" && ends_with_ignoring_case(args.output, ".png");
    return png ? render_png(in.fd, args, sheet) : render_pdf(in.fd, args, sheet);
}

} // namespace

int main(int argc, char** argv)
{
    // Ctrl+C, a kill or a hang-up leaves no hidden half-written file.
    io::remove_staged_files_on_signals("tallora-pdf");
    // Memory for one sheet is bounded by the stream limits; should even
    // that fail, the output is dropped on the way out and the reason given.
    try {
        return run(argc, argv);
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "tallora-pdf: %s\n", std::strerror(ENOMEM));
        return 1;
    }
}
