/*
 * Reads the program's environment variables and describes them for the help, both from one table.
 * read_environment looks up each row's name and passes a value that is set to the row's function,
 * which stores it in the settings; rows without a function appear only in the help.
 * environment_help prints the rows in table order.
 */
#include "run/environment.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace run {
namespace {

void set_printer(environment_settings& settings, const char* value) { settings.printer = value; }

// Any non-empty value turns labels off, "0" included.
void set_no_label(environment_settings& settings, const char* value) { settings.labels = *value == '\0'; }

void set_token_secret(environment_settings& settings, const char* value) { settings.token_secret = value; }

void set_time_limits(environment_settings& settings, const char* value)
{
    // Text that does not parse leaves the limits as they were and fills error, which no other
    // setter here touches.
    if (const std::optional<time_limits> limits = parse_time_limits(value))
        settings.limits = *limits;
    else
        settings.error =
            "TALLORA_TIME_LIMITS: want NAME=NUMBERms or NAME=NUMBERs, separated by commas, NAME " +
            time_limit_names();
}

const char* from_process(const char* name) { return std::getenv(name); }

} // namespace

const environment_variable environment_variables[] = {
    {"TALLORA_PRINTER", "where the form's jobs go, as --printer says it", set_printer},
    {"TALLORA_NO_LABEL", "not empty: no label on the form's PDFs, as --no-label", set_no_label},
    {"TALLORA_TOKEN_SECRET", "serve's token secret when no --token-secret-file", set_token_secret},
    {"TALLORA_TIME_LIMITS",
     "shorter waits, for tests: printer=200ms,cups=1s,esc=0ms\n"
     "and queues_every, queues, print_grace, idle, request, drain",
     set_time_limits},
    {"CUPS_SERVER", "the CUPS server, as for lp(1)", nullptr},
    {"LPDEST", "the default CUPS destination, as for lp(1)", nullptr},
    {"PRINTER", "the default CUPS destination when LPDEST is not set", nullptr},
    {"PAPERSIZE", "the paper of PDFs and pictures, as libpaper names it", nullptr},
    {"SOURCE_DATE_EPOCH", "the date PDFs carry, for reproducible files", nullptr},
    {"TMPDIR", "where a PDF waits on its way to CUPS", nullptr},
    {"SHELL", "the shell Alt+D runs", nullptr},
    {"TERM", "the terminal the form is drawn for", nullptr},
    {"ESCDELAY", "how long an Esc waits for the rest of a key, in ms", nullptr},
};

// The header declares the array without a bound, so other files cannot take its size and need this
// count.
const std::size_t environment_variable_count = std::size(environment_variables);

environment_settings read_environment(const char* (*lookup)(const char*))
{
    if (lookup == nullptr)
        lookup = from_process;
    environment_settings settings;
    for (const environment_variable& variable : environment_variables)
        if (const char* value = lookup(variable.name); value != nullptr && variable.apply != nullptr)
            variable.apply(settings, value);
    return settings;
}

std::string environment_help()
{
    std::string text;
    for (const environment_variable& variable : environment_variables) {
        std::string_view help = variable.help;
        const char* name = variable.name;
        for (;;) {
            // A help text with "\n" takes several rows. On its last line find gives npos, and
            // substr then returns the rest.
            const std::size_t end = help.find('\n');
            const std::string_view line = help.substr(0, end);
            char out[160];
            // The precision is needed because a line inside the text does not end in a null
            // character.
            std::snprintf(out, sizeof out, "  %-21s%.*s\n", name, static_cast<int>(line.size()), line.data());
            text += out;
            if (end == std::string_view::npos)
                break;
            help.remove_prefix(end + 1);
            // Later lines get an empty name, padded to the same 21 columns, so their words stand
            // under the first line's.
            name = "";
        }
    }
    return text;
}

} // namespace run
