/*
 * Turns the argument vector into a parsed_command_line, holding either the settings or one error
 * message. parse_command_line looks each argument up in the options table through find_option,
 * settles where its value comes from, and calls the row's apply function, which stores the value
 * in the command_line or refuses it. The first problem ends the parse, so after an error the line
 * may hold only part of what was asked. A repeated option simply overwrites the earlier value.
 */
#include "app/command_line.h"

#include <charconv>
#include <string_view>

// The ranges and defaults are written out by hand here, and the ranges again in the table's
// bad_value texts: 999, for example, is max_count. A changed limit has to be changed in all of
// these places.
const char* const usage_text =
    "Usage: tallora [--seed N]\n"
    "       tallora print [OPTIONS]\n"
    "       tallora --help | --version\n"
    "\n"
    "Without a command, tallora shows the worksheet form in the terminal, and F10\n"
    "prints. --seed N starts its random problems from N instead of the clock.\n"
    "\n"
    "tallora print makes print jobs without the form. Options not given have the\n"
    "form's values.\n"
    "  --operation OP       + - x * or /  (x and * both multiply)   [+]\n"
    "  --pages N            worksheet pages, 1 to 9                 [1]\n"
    "  --digits TOP,BOTTOM  digits of the two numbers, 1 to 4 each  [2,2]\n"
    "  --carry y|n          addition problems may carry             [y]\n"
    "  --borrow y|n         subtraction problems may borrow         [y]\n"
    "  --remainder y|n      division problems may leave a remainder [y]\n"
    "  --large y|n          worksheet pages in double width         [y]\n"
    "  --seed N             the random state before the first job, 0 to 4294967295;\n"
    "                       each job's seed is shown and makes that job again\n"
    "  --count K            K jobs in a row, each with other problems, 1 to 999 [1]\n"
    "  --printer TARGET     where the jobs go, as TALLORA_PRINTER says it: a device,\n"
    "                       FIFO or file (raw bytes added), a directory (numbered\n"
    "                       PDFs), cups or cups:QUEUE\n"
    "  -o, --output FILE    write FILE whole, replacing it: FILE.pdf one PDF of all\n"
    "                       jobs, - the raw bytes on standard output, any other\n"
    "                       name the raw bytes\n"
    "\n"
    "Exit status: 0 when every job printed, 1 when one failed, 2 for a usage error.\n"
    "See tallora(1).\n";

const char* const usage_hint = "Try 'tallora --help' for more information.";

namespace {

// Stores `value` in field 1..8 the way the form takes a typed character.
bool set_field(command_line& line, int field, std::string_view value)
{
    // Refuses the empty value of "--pages=" too, before value[0] is read.
    if (value.size() != 1)
        return false;
    // The cast keeps a byte above 127 from becoming negative where char is signed. A result of 0
    // means the field refuses the character; otherwise the returned character is stored, not the
    // typed one.
    const char c = accepted_character(field, static_cast<unsigned char>(value[0]));
    if (c == 0)
        return false;
    (line.options.*field_rules[field - 1].value)[0] = c;
    return true;
}

// Fixes the field number at compile time, so that set<2> has the plain signature
// known_option::apply points to.
template <int field>
bool set(command_line& line, std::string_view value)
{
    return set_field(line, field, value);
}

// "x" is multiplication too: it is how the pages print it, and a shell
// leaves it alone where it would expand "*".
bool set_operation(command_line& line, std::string_view value)
{
    return set_field(line, 1, value == "x" ? "*" : value);
}

// "3,2" stores 3 in field 3 and 2 in field 4. If the second digit is refused the first is already
// stored, so the caller has to go by the result and not by the fields.
bool set_digits(command_line& line, std::string_view value)
{
    return value.size() == 3 && value[1] == ',' && set_field(line, 3, value.substr(0, 1)) &&
           set_field(line, 4, value.substr(2, 1));
}

// Decimal digits only: no sign, no blanks, nothing after the number.
template <typename Number>
bool parse_number(std::string_view text, Number& number)
{
    // std::from_chars would take a leading minus for a signed type such as the int of set_count.
    if (text.empty() || text[0] < '0' || text[0] > '9')
        return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    // "12x" converts but stops at the x, short of the end; 4294967296 does not fit a 32-bit seed
    // and comes back as an error.
    return error == std::errc() && end == text.data() + text.size();
}

bool set_seed(command_line& line, std::string_view value)
{
    // The width of this type is what sets the upper limit of --seed.
    std::uint32_t seed = 0;
    if (!parse_number(value, seed))
        return false;
    line.seed = seed;
    return true;
}

bool set_count(command_line& line, std::string_view value)
{
    int count = 0;
    if (!parse_number(value, count) || count < 1 || count > max_count)
        return false;
    line.count = count;
    return true;
}

// Takes any text, even an empty one, and cannot fail, so its table row needs no bad_value.
bool set_printer(command_line& line, std::string_view value)
{
    line.printer = std::string(value);
    return true;
}

bool set_output(command_line& line, std::string_view value)
{
    if (value.empty())
        return false;
    line.output = std::string(value);
    return true;
}

// Replaces whatever mode was set, print included; the parser stops as soon as it sees the new
// mode.
bool show_help(command_line& line, std::string_view)
{
    line.mode = run_mode::help;
    return true;
}

bool show_version(command_line& line, std::string_view)
{
    line.mode = run_mode::version;
    return true;
}

struct known_option {
    std::string_view name;
    std::string_view short_name; // empty when there is none
    bool takes_value;
    bool print_only;                                           // the form takes only --seed
    bool (*apply)(command_line& line, std::string_view value); // false for a bad value
    // May be null only where apply cannot return false, because the parser appends it to the
    // message unchecked.
    const char* bad_value; // the error for a bad value, after the option's name
};

constexpr known_option options[] = {
    {"--help", "-h", false, false, show_help, nullptr},
    {"--version", "", false, false, show_version, nullptr},
    {"--seed", "", true, false, set_seed, "must be a whole number from 0 to 4294967295"},
    {"--operation", "", true, true, set_operation, "must be +, -, x, * or /"},
    {"--pages", "", true, true, set<2>, "must be 1 to 9"},
    {"--digits", "", true, true, set_digits, "must be TOP,BOTTOM with each 1 to 4, such as 3,2"},
    {"--carry", "", true, true, set<5>, "must be y or n"},
    {"--borrow", "", true, true, set<6>, "must be y or n"},
    {"--remainder", "", true, true, set<7>, "must be y or n"},
    {"--large", "", true, true, set<8>, "must be y or n"},
    {"--count", "", true, true, set_count, "must be 1 to 999"},
    {"--printer", "", true, true, set_printer, nullptr},
    {"--output", "-o", true, true, set_output, "must name a file, or - for standard output"},
};

// The option an argument names, and its value when the argument holds it
// ("--pages=3", "-ofile").
const known_option* find_option(std::string_view arg, std::optional<std::string_view>& inline_value)
{
    for (const known_option& option : options) {
        if (arg == option.name || (!option.short_name.empty() && arg == option.short_name))
            return &option;
        // The "=" must follow the name directly, so "--pagesize" is not taken for "--pages".
        // "--pages=" gives a value that is present but empty, which is different from no value.
        if (arg.size() > option.name.size() && arg.substr(0, option.name.size()) == option.name &&
            arg[option.name.size()] == '=') {
            inline_value = arg.substr(option.name.size() + 1);
            return &option;
        }
        // "-ofile" gives "file", and "-o=x" gives "=x", since no "=" is dropped here. Options
        // without a value are left out, so "-hx" stays unknown.
        if (option.takes_value && !option.short_name.empty() && arg.size() > option.short_name.size() &&
            arg.substr(0, option.short_name.size()) == option.short_name) {
            inline_value = arg.substr(option.short_name.size());
            return &option;
        }
    }
    return nullptr;
}

// The name as the user wrote it, for messages: "-o" or "--output".
std::string written_name(const known_option& option, std::string_view arg)
{
    // Compares two characters, so every short name must be a dash and one letter.
    const bool short_form = !option.short_name.empty() && arg.substr(0, 2) == option.short_name;
    return std::string(short_form ? option.short_name : option.name);
}

} // namespace

parsed_command_line parse_command_line(int argc, const char* const* argv)
{
    parsed_command_line parsed;
    command_line& line = parsed.line;
    int i = 1;
    // "print" counts only as the first argument; after an option it is reported as unexpected.
    if (argc > 1 && std::string_view(argv[1]) == "print") {
        line.mode = run_mode::print;
        i = 2;
    }
    const bool printing = line.mode == run_mode::print;
    for (; i < argc; ++i) {
        const std::string_view arg = argv[i];
        std::optional<std::string_view> value;
        // A lone "-" is not looked up as an option; it is useful only as a value, which the code
        // below consumes together with its option.
        const known_option* option = arg.size() > 1 && arg[0] == '-' ? find_option(arg, value) : nullptr;
        if (option == nullptr) {
            parsed.error = arg.size() > 1 && arg[0] == '-' ? "unknown option " + std::string(arg)
                                                           : "unexpected argument '" + std::string(arg) + "'";
            return parsed;
        }
        const std::string name = written_name(*option, arg);
        if (option->print_only && !printing) {
            parsed.error = name + " works only with 'tallora print'";
            return parsed;
        }
        if (!option->takes_value && value) {
            parsed.error = name + " takes no value";
            return parsed;
        }
        if (option->takes_value && !value) {
            if (i + 1 >= argc) {
                parsed.error = name + " needs a value";
                return parsed;
            }
            // The next argument is taken whatever it starts with, so that "--operation -" and "-o
            // -" work.
            value = argv[++i];
        }
        if (!option->apply(line, value.value_or(std::string_view()))) {
            parsed.error = name + " " + option->bad_value;
            return parsed;
        }
        // Help and version end the parse at once: arguments after them are not looked at, even bad
        // ones.
        if (line.mode == run_mode::help || line.mode == run_mode::version)
            return parsed;
    }
    // Checked after the loop, so the order of the two options makes no difference.
    if (line.printer && line.output)
        parsed.error = "-o and --printer cannot be used together";
    return parsed;
}
