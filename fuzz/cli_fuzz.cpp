// The command line's parser (run::parse_command_line) on any arguments.
//
// An input is the arguments after the program's name, each ended by a byte
// 0 (a last one without is taken whole), at most 24 of them.
//
// Properties: the parser answers the same for the same arguments; an error
// is one line that names what is wrong, with nothing in it that a terminal
// would act on or hide, and a good line holds only values the form could
// hold (each field one of its characters, a count of 1 to 999, never both a
// printer and an output); help and version come only from
// their own options; and the command that says how to make a good print
// run's sheets again (the PDF's keywords) reads back as the same sheets.
#include "fuzz_check.h"
#include "io/screen_text.h"
#include "options/settings.h"
#include "run/command_line.h"
#include "run/job_description.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::size_t most_arguments = 24;

std::vector<std::string> arguments_of(std::string_view bytes)
{
    std::vector<std::string> args{"tallora"};
    while (!bytes.empty() && args.size() <= most_arguments) {
        const std::size_t end = bytes.find('\0');
        args.emplace_back(bytes.substr(0, end));
        bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + 1);
    }
    return args;
}

run::parsed_command_line parse(const std::vector<std::string>& args)
{
    std::vector<const char*> argv;
    for (const std::string& arg : args)
        argv.push_back(arg.c_str());
    return run::parse_command_line(static_cast<int>(argv.size()), argv.data());
}

// Every field holds one of its characters.
void check_values(const options::worksheet_options& values)
{
    for (int number = 1; number <= options::field_count; ++number) {
        const char c = options::field_value(values, number);
        fuzz_check(c != 0 && std::strchr(options::field(number).accepted, c) != nullptr,
                   "each field holds one of its characters");
    }
}

// The words of a command line written with single blanks.
std::vector<std::string> words_of(const std::string& command)
{
    std::vector<std::string> words;
    std::size_t start = 0;
    while (start <= command.size()) {
        const std::size_t blank = std::min(command.find(' ', start), command.size());
        words.push_back(command.substr(start, blank - start));
        start = blank + 1;
    }
    return words;
}

bool says(const std::vector<std::string>& args, std::string_view a, std::string_view b = {})
{
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--")
            return false;
        if (args[i] == a || (!b.empty() && args[i] == b))
            return true;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::vector<std::string> args =
        arguments_of(std::string_view(reinterpret_cast<const char*>(data), size));
    const run::parsed_command_line parsed = parse(args);
    const run::parsed_command_line again = parse(args);
    fuzz_check(parsed.error == again.error && parsed.line.mode == again.line.mode &&
                   parsed.line.recipe == again.line.recipe,
               "the same arguments parse the same");

    if (!parsed.error.empty()) {
        fuzz_check(parsed.error.find('\n') == std::string::npos, "an error is one line");
        fuzz_check(io::screen_text(parsed.error) == parsed.error,
                   "an error holds nothing a terminal acts on");
        return 0;
    }
    const run::command_line& line = parsed.line;
    check_values(line.recipe.options);
    fuzz_check(line.recipe.count >= 1 && line.recipe.count <= run::max_count, "a count of 1 to 999");
    fuzz_check(!(line.printer && line.output), "never a printer and an output");
    fuzz_check(line.mode != run::run_mode::help || says(args, "--help", "-h"), "help only when asked");
    fuzz_check(line.mode != run::run_mode::version || says(args, "--version"), "version only when asked");
    fuzz_check(line.mode != run::run_mode::print || args[1] == "print", "print only as the command");

    if (line.mode == run::run_mode::print && line.seed_given) {
        const std::vector<std::string> command = words_of(
            run::reproducing_command(line.recipe, {line.labels, line.keys, line.duplex, line.title}));
        const run::parsed_command_line read_back = parse(command);
        fuzz_check(read_back.error.empty(), "the reproducing command is a good command line");
        const worksheet::recipe& r = read_back.line.recipe;
        const options::worksheet_options& o = line.recipe.options;
        fuzz_check(r.seed == line.recipe.seed && r.count == line.recipe.count &&
                       r.options.operation == o.operation && r.options.pages == o.pages &&
                       r.options.digits1 == o.digits1 && r.options.digits2 == o.digits2 &&
                       r.options.print_large == o.print_large && read_back.line.keys == line.keys &&
                       read_back.line.duplex == line.duplex,
                   "the reproducing command makes the same sheets");
    }
    return 0;
}
