/*
 * Turns the argument vector into a command_line value and builds the text of the help. Parsing
 * walks the arguments once: each is looked up among the worksheet flags and then in the table of
 * program options, checked against the chosen command, given its value, and handed to a setter
 * that stores it or returns false. The first refusal ends the walk, with the message in the
 * result. Combinations of options are judged after the walk, so their order on the line does not
 * matter. The worksheet flags come from the options module's fields, which also supply their lines
 * of the help.
 */
#include "run/command_line.h"

#include "io/screen_text.h"
#include "options/settings.h"
#include "printing/printer.h"
#include "run/environment.h"

#include <charconv>
#include <cstdio>
#include <string_view>
#include <vector>

namespace run {

const char* const usage_hint = "Try 'tallora --help' for more information.";

namespace {

// Decimal digits only: no sign, no blanks, nothing after the number.
template <typename Number>
bool parse_number(std::string_view text, Number& number)
{
    // The emptiness test has to come before text[0]. The digit test is what refuses "-5" for a
    // signed Number, because from_chars would accept a leading minus there.
    if (text.empty() || text[0] < '0' || text[0] > '9')
        return false;
    // from_chars stops at the first character that is not a digit and reports a number too large
    // for the type. So "12x" fails because end is not at the end of the text, and "4294967296"
    // fails for a 32-bit seed through error. In the "12x" case number has already been written,
    // which is why callers parse into a local.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    return error == std::errc() && end == text.data() + text.size();
}

bool set_seed(command_line& line, std::string_view value)
{
    std::uint32_t seed = 0;
    if (!parse_number(value, seed))
        return false;
    line.recipe.seed = seed;
    // Seed 0 is a valid choice, so the value alone cannot tell a given seed from the default; this
    // flag does.
    line.seed_given = true;
    return true;
}

bool set_count(command_line& line, std::string_view value)
{
    int count = 0;
    // The number is parsed as an int and then held to 1..max_count, so "0" and "1000" are refused
    // and the recipe keeps its earlier count.
    if (!parse_number(value, count) || count < 1 || count > max_count)
        return false;
    line.recipe.count = count;
    return true;
}

// Takes every value, even an empty one, which is why its row in program_options can do without a
// bad_value message.
bool set_printer(command_line& line, std::string_view value)
{
    line.printer = std::string(value);
    return true;
}

bool set_output(command_line& line, std::string_view value)
{
    // Any text but an empty one passes, "-" included; the name is not looked at further here.
    if (value.empty())
        return false;
    line.output = std::string(value);
    return true;
}

bool no_label(command_line& line, std::string_view)
{
    line.labels = false;
    return true;
}

// The words of --keys, in keys_place's order.
constexpr std::string_view keys_words[] = {"after", "end", "apart"};

bool set_keys(command_line& line, std::string_view value)
{
    for (std::size_t i = 0; i < std::size(keys_words); ++i)
        if (value == keys_words[i]) {
            // The index becomes the enumerator: "end" is found at i = 1 and gives keys_place::end.
            // Reordering either the words or the enum without the other would silently store the
            // wrong place.
            line.keys = static_cast<keys_place>(i);
            return true;
        }
    return false;
}

// --duplex, or --duplex=y|n as the web page's query says it.
bool set_duplex(command_line& line, std::string_view value)
{
    // A bare --duplex arrives here as an empty value and counts as yes. "n" switches it off again,
    // so in "--duplex --duplex=n" the last one decides.
    if (value != "" && value != "y" && value != "n")
        return false;
    line.duplex = value != "n";
    return true;
}

bool set_title(command_line& line, std::string_view value)
{
    // The rule for a printable title belongs to the printing module; a title it rejects leaves the
    // earlier one in place.
    if (!printing::title_shows(value))
        return false;
    line.title = std::string(value);
    return true;
}

bool set_listen(command_line& line, std::string_view value)
{
    // Only emptiness is refused at this point. The form ADDRESS:PORT named in the error message is
    // not checked while parsing.
    if (value.empty())
        return false;
    line.serve.listen = std::string(value);
    return true;
}

bool set_printers(command_line& line, std::string_view value)
{
    if (value.empty())
        return false;
    line.serve.printers = std::string(value);
    return true;
}

bool add_allowed_host(command_line& line, std::string_view value)
{
    if (value.empty())
        return false;
    // Each use adds a host to the list, where the other setters that take a value replace what an
    // earlier use stored.
    line.serve.allow_hosts.emplace_back(value);
    return true;
}

bool set_token_secret_file(command_line& line, std::string_view value)
{
    if (value.empty())
        return false;
    line.serve.token_secret_file = std::string(value);
    return true;
}

bool show_help(command_line& line, std::string_view)
{
    // Overwrites the command's mode for a moment. parse_command_line notices that, remembers the
    // request and puts the command's mode back.
    line.mode = run_mode::help;
    return true;
}

bool show_version(command_line& line, std::string_view)
{
    line.mode = run_mode::version;
    return true;
}

// Which commands take an option: the form (no command), print, serve.
enum command_set : unsigned {
    // One bit for each command, so that a set is an OR of them and membership a single AND: --seed
    // has 1 | 2 = 3, and 3 & on_serve is 0, so serve refuses it.
    on_form = 1,
    on_print = 2,
    on_serve = 4,
    on_all = on_form | on_print | on_serve,
};

// An argument of the program's own, beside the worksheet options.
struct program_option {
    std::string_view name;
    std::string_view short_name; // empty when there is none
    // The value follows as the next argument or after "=". An option that
    // takes none may still take "=VALUE" when it has a bad_value message.
    bool takes_value;
    // Plain unsigned, because OR-ing enumerators of command_set gives an integer and not a
    // command_set.
    unsigned commands;                                         // the command_set that takes it
    bool (*apply)(command_line& line, std::string_view value); // false for a bad value
    const char* bad_value; // the error for a bad value, after the option's name
};

// A row may leave bad_value null only if its apply function never returns false, since the message
// is made into a std::string on failure. --duplex is the row that takes no value yet has a
// message, which lets it accept "--duplex=n". A new row also needs its words in usage_text, where
// these options are written by hand.
constexpr program_option program_options[] = {
    {"--help", "-h", false, on_all, show_help, nullptr},
    {"--version", "", false, on_all, show_version, nullptr},
    {"--seed", "", true, on_form | on_print, set_seed, "must be a whole number from 0 to 4294967295"},
    {"--count", "", true, on_print, set_count, "must be 1 to 999"},
    {"--printer", "", true, on_print, set_printer, nullptr},
    {"--output", "-o", true, on_print, set_output, "must name a file, or - for standard output"},
    {"--no-label", "", false, on_form | on_print, no_label, nullptr},
    {"--title", "", true, on_print, set_title, "must be text on one line, without control characters"},
    {"--keys", "", true, on_form | on_print, set_keys, "must be after, end or apart"},
    {"--duplex", "", false, on_form | on_print, set_duplex, "must be y or n"},
    {"--listen", "", true, on_serve, set_listen, "must be ADDRESS:PORT, such as 127.0.0.1:8631"},
    {"--printers", "", true, on_serve, set_printers, "must be all, none or queue names joined by commas"},
    {"--allow-host", "", true, on_serve, add_allowed_host, "must name a host"},
    {"--token-secret-file", "", true, on_serve, set_token_secret_file, "must name a file"},
};

// The commands, by the word that names them; the form has none.
struct command_word {
    std::string_view word;
    run_mode mode;
    command_set commands;
};

constexpr command_word command_words[] = {
    {"print", run_mode::print, on_print},
    {"serve", run_mode::serve, on_serve},
};

// A worksheet option of the command line: the fields 1..8 that share its
// flag, whose values it takes joined by commas.
struct worksheet_flag {
    std::string name; // "--digits"
    std::vector<int> fields;
};

// Built on the first call and kept for the life of the program, so the pointers find_option hands
// out stay valid.
const std::vector<worksheet_flag>& worksheet_flags()
{
    static const std::vector<worksheet_flag> flags = [] {
        std::vector<worksheet_flag> made;
        for (int number = 1; number <= options::field_count; ++number) {
            const std::string name = std::string("--") + options::field(number).flag;
            // Only the last entry is compared, so fields that share a flag must have neighbouring
            // numbers. Otherwise the flag would get two entries, and find_option would reach just
            // the first.
            if (made.empty() || made.back().name != name)
                made.push_back({name, {}});
            made.back().fields.push_back(number);
        }
        return made;
    }();
    return flags;
}

// Works on a copy of the options and stores it once every part is good, so a list that fails at
// its second value changes nothing.
bool set_worksheet_flag(const worksheet_flag& flag, command_line& line, std::string_view value)
{
    options::worksheet_options values = line.recipe.options;
    for (std::size_t i = 0; i < flag.fields.size(); ++i) {
        const std::size_t comma = value.find(',');
        const bool last = i + 1 == flag.fields.size();
        // A comma must follow every value but the last. With two fields, "4,2" passes: a comma at
        // 1 for the first, none for the second. "4" fails at the first field for want of a comma,
        // and "4,2,1" at the second for having one.
        if (last != (comma == std::string_view::npos))
            return false;
        // On the last field comma is npos, and substr then takes all that is left. A result of 0
        // means the text is no value of this field.
        const char c = options::value_from_text(flag.fields[i], value.substr(0, comma));
        if (c == 0)
            return false;
        values.*options::field(flag.fields[i]).value = c;
        value.remove_prefix(last ? value.size() : comma + 1);
    }
    line.recipe.options = values;
    return true;
}

// What an argument names: one of the program's options or a worksheet flag.
struct found_option {
    const program_option* program = nullptr;
    const worksheet_flag* worksheet = nullptr;
    std::string name;                             // as the user wrote it, for messages: "-o" or "--output"
    std::optional<std::string_view> inline_value; // "--pages=3", "-ofile"
};

// "--name" or "--name=value".
bool names(std::string_view arg, std::string_view name, std::optional<std::string_view>& inline_value)
{
    if (arg == name)
        return true;
    // Requiring "=" right after the name keeps "--printers=all" from matching "--printer", and the
    // size test keeps that index in range. "--title=" matches with a value that is present but
    // empty, which differs from having none.
    if (arg.size() > name.size() && arg.substr(0, name.size()) == name && arg[name.size()] == '=') {
        inline_value = arg.substr(name.size() + 1);
        return true;
    }
    return false;
}

// Worksheet flags are tried first and return with program still null; callers tell the two kinds
// apart by whether worksheet is set. The view in inline_value points into the argument itself.
std::optional<found_option> find_option(std::string_view arg)
{
    found_option found;
    for (const worksheet_flag& flag : worksheet_flags()) {
        if (names(arg, flag.name, found.inline_value)) {
            found.worksheet = &flag;
            found.name = flag.name;
            return found;
        }
    }
    for (const program_option& option : program_options) {
        found.program = &option;
        found.name = std::string(option.name);
        if (names(arg, option.name, found.inline_value))
            return found;
        // For an option with a short name, go on only if the argument begins with it. "--output"
        // does not begin with "-o", since its second character is a dash.
        if (option.short_name.empty() || arg.substr(0, option.short_name.size()) != option.short_name)
            continue;
        found.name = std::string(option.short_name);
        if (arg == option.short_name)
            return found;
        // "-ofile" gives the value "file": everything after the short name is taken, an "="
        // included. "-hx" gets no match here, because -h takes no value, and ends as an unknown
        // option.
        if (option.takes_value) {
            found.inline_value = arg.substr(option.short_name.size());
            return found;
        }
    }
    return std::nullopt;
}

// One line of the options' help: "  --pages N            worksheet pages, 1 to 9                 [1]".
std::string help_line(const std::string& option, const std::string& help, const std::string& default_value)
{
    char line[160];
    // The widths are minimums, so a longer name or help text pushes the later columns right. The
    // whole line, newline included, has to fit in 159 characters, or snprintf cuts its end off.
    std::snprintf(line, sizeof line, "  %-21s%-40s[%s]\n", option.c_str(), help.c_str(),
                  default_value.c_str());
    return line;
}

// The default a flag shows: the form's values, as the command line writes them.
std::string default_of(const worksheet_flag& flag)
{
    // A default-constructed set of options is the source of the values shown, so the help follows
    // a changed default by itself.
    const options::worksheet_options defaults;
    std::string shown;
    for (const int number : flag.fields) {
        shown += shown.empty() ? "" : ",";
        shown += options::written_value(number, options::field_value(defaults, number));
    }
    return shown;
}

// Keeps the option and the words apart as well as joined, and returns the same object so that a
// caller can return in one statement. words must not come from a null pointer.
parsed_command_line& refused(parsed_command_line& parsed, const std::string& option, std::string words)
{
    parsed.refused_option = option;
    parsed.refusal = std::move(words);
    // Reads parsed.refusal, not words, whose content has just been moved away.
    parsed.error = option + " " + parsed.refusal;
    return parsed;
}

} // namespace

// The reverse of set_keys, through the same table; the enumerator's number is the index.
std::string_view keys_word(keys_place keys) { return keys_words[static_cast<std::size_t>(keys)]; }

std::string usage_text()
{
    std::string text = "Usage: tallora [OPTIONS]\n"
                       "       tallora print [OPTIONS] [--count K] [--printer TARGET | -o FILE]\n"
                       "       tallora serve [--listen ADDRESS:PORT] [--printers all|none|QUEUE,...]\n"
                       "                     [--allow-host NAME]... [--token-secret-file FILE]\n"
                       "       tallora --help | --version\n"
                       "\n"
                       "Without a command, tallora shows the worksheet form in the terminal with the\n"
                       "options as its first values, and F10 prints; --seed N starts its random\n"
                       "problems from N instead of the clock.\n"
                       "\n"
                       "tallora print makes print jobs without the form. Options not given have the\n"
                       "form's default values.\n"
                       "\n"
                       "tallora serve serves a web page that makes, previews, downloads and prints\n"
                       "the same worksheets, at http://127.0.0.1:8631/ unless --listen says otherwise.\n";
    // The first field of a flag speaks for the whole group with its value name and help, while
    // default_of joins the defaults of all its fields.
    for (const worksheet_flag& flag : worksheet_flags()) {
        const options::option_field& first = options::field(flag.fields.front());
        text += help_line(flag.name + " " + first.value_name, first.help, default_of(flag));
    }
    // Limits and defaults in this part are literal text. A change of max_count or of the default
    // listen address has to be repeated here, and for the count in its bad_value message too.
    text += "  --seed N             the random state before the first job, 0 to 4294967295;\n"
            "                       each job's seed is shown and makes that job again\n"
            "  --no-label           PDF pages without the small label that names their\n"
            "                       sheet, page and place in a batch (the form: also\n"
            "                       TALLORA_NO_LABEL=1)\n"
            "  --keys WHERE         each answer key after its sheet (after), all after the\n"
            "                       sheets (end), or apart: beside the sheets' output\n"
            "                       (-o class.pdf: class-keys.pdf), or as jobs of their own\n"
            "                       (tallora-001-keys.pdf, CUPS's \"Tallora answer keys\")\n"
            "                       [after]\n"
            "  --duplex             every sheet and key starts on the front of a leaf (a\n"
            "                       blank page where needed; CUPS prints two-sided)\n"
            "Only with tallora print:\n"
            "  --title TEXT         the title above the problems of each PDF page, in place\n"
            "                       of the one that says what the sheet practises\n"
            "  --count K            K jobs in a row, each with other problems, 1 to 999 [1]\n"
            "  --printer TARGET     where the jobs go, as TALLORA_PRINTER says it: a device,\n"
            "                       FIFO or file (raw bytes added), a directory (numbered\n"
            "                       PDFs), cups or cups:QUEUE\n"
            "  -o, --output FILE    write FILE whole, replacing it: FILE.pdf one PDF of all\n"
            "                       jobs, - the raw bytes on standard output, any other\n"
            "                       name the raw bytes (the name chooses: end it in .pdf\n"
            "                       for a PDF)\n"
            "Only with tallora serve:\n"
            "  --listen ADDRESS:PORT  where to take connections [127.0.0.1:8631]\n"
            "  --printers all|none|QUEUE,...\n"
            "                       the CUPS queues the page may print to [the default queue]\n"
            "  --allow-host NAME    a host name the server answers to, beside its address;\n"
            "                       give it for each name a browser or proxy uses\n"
            "  --token-secret-file FILE\n"
            "                       the secret of the print token, the same for every\n"
            "                       instance behind one proxy [TALLORA_TOKEN_SECRET, or random]\n"
            "Environment:\n" +
            run::environment_help() +
            "\n"
            "Exit status: 0 when the form was left with Esc, every job printed or the\n"
            "server stopped on SIGINT or SIGTERM; 1 when a job failed or the server could\n"
            "not start; 2 for a usage error or a terminal that cannot show the form.\n"
            "See tallora(1).\n";
    return text;
}

parsed_command_line parse_command_line(int argc, const char* const* argv)
{
    parsed_command_line parsed;
    command_line& line = parsed.line;
    int i = 1;
    command_set command = on_form;
    for (const command_word& word : command_words) {
        // A command counts only as the very first argument; in "--seed 5 print" the word is an
        // unexpected argument. Without a match the mode stays form and reading starts at 1.
        if (argc > 1 && std::string_view(argv[1]) == word.word) {
            line.mode = word.mode;
            command = word.commands;
            i = 2;
        }
    }
    const run_mode command_mode = line.mode;
    run_mode asked = line.mode; // help or version wins once the whole line is good
    bool options_ended = false;
    for (; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // "--" ends the options: what follows is no option, and the program
        // takes no other arguments.
        if (arg == "--" && !options_ended) {
            options_ended = true;
            continue;
        }
        // A lone "-" is no option, and neither is anything after "--", so a second "--" is
        // reported as an unexpected argument.
        const bool looks_like_option = !options_ended && arg.size() > 1 && arg[0] == '-';
        const std::optional<found_option> option = looks_like_option ? find_option(arg) : std::nullopt;
        if (!option) {
            // The argument is repeated as a terminal may show it: the error
            // stays one line and sends nothing the terminal would act on.
            parsed.error = looks_like_option ? "unknown option " + io::screen_text(arg)
                                             : "unexpected argument '" + io::screen_text(arg) + "'";
            return parsed;
        }
        const std::string& name = option->name;
        // The form takes the worksheet options as its starting values; the
        // web page sets them for itself.
        const unsigned commands =
            option->worksheet != nullptr ? on_form | on_print : option->program->commands;
        const bool takes_value = option->worksheet != nullptr || option->program->takes_value;
        std::optional<std::string_view> value = option->inline_value;
        // Checked before any value is taken. --count (2) in the form (1) gives 0 and equals
        // print's set, so it "works only with 'tallora print'". --seed (3) equals neither
        // command's set and can be refused only under serve, hence the first wording.
        if ((commands & command) == 0) {
            parsed.error = name + " does not work with 'tallora serve'";
            for (const command_word& word : command_words)
                if (commands == static_cast<unsigned>(word.commands))
                    parsed.error = name + " works only with 'tallora " + std::string(word.word) + "'";
            return parsed;
        }
        if (!takes_value && value && (option->program == nullptr || option->program->bad_value == nullptr))
            return refused(parsed, name, "takes no value");
        if (takes_value && !value) {
            if (i + 1 >= argc)
                return refused(parsed, name, "needs a value");
            // The next argument is taken whatever it looks like. That makes "-o -" work, and it
            // also means that "--count --seed" tries "--seed" as the count and is refused.
            value = argv[++i];
        }
        const std::string_view given = value.value_or(std::string_view());
        const bool good = option->worksheet != nullptr ? set_worksheet_flag(*option->worksheet, line, given)
                                                       : option->program->apply(line, given);
        if (!good) {
            const char* bad_value = option->worksheet != nullptr
                                        ? options::field(option->worksheet->fields.front()).bad_value
                                        : option->program->bad_value;
            return refused(parsed, name, bad_value);
        }
        // Help beats version in either order, because asked is not changed once it is help.
        // Restoring the mode means that an error later in the line returns with the command's own
        // mode.
        if (line.mode == run_mode::help || line.mode == run_mode::version) {
            if (asked != run_mode::help)
                asked = line.mode;
            line.mode = command_mode;
        }
    }
    // These errors concern two options together, so refused_option and refusal stay empty. An
    // output that was not given never equals "-".
    if (line.printer && line.output)
        parsed.error = "-o and --printer cannot be used together";
    else if (line.keys == keys_place::apart && line.output == "-")
        parsed.error = "--keys apart needs -o to name a file: the keys go beside it";
    if (asked == run_mode::help || asked == run_mode::version)
        line.mode = asked;
    return parsed;
}

} // namespace run
