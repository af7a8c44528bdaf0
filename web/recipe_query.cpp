/*
 * Translates between a URL's query and a recipe with its layout, in both directions. Reading turns
 * the pairs into the arguments of a "tallora print" command line and hands them to the command
 * line's own parser, so the rules for values live in one place; what is added here is the checking
 * of the query's form, a limit on the count, and errors worded with the page's box names. Writing
 * puts the fields in table order, so equal recipes and layouts give the same text whatever query
 * they came from.
 */
#include "web/recipe_query.h"

#include "io/screen_text.h"
#include "options/settings.h"
#include "run/command_line.h"

#include <vector>

namespace web {
namespace {

// The names a query may use: the worksheet options' flags, then the run's.
std::vector<std::string> query_names()
{
    // Comparing with the last name is enough to drop repeats as long as the fields that share a
    // flag stand next to each other in the option table.
    std::vector<std::string> names;
    for (int number = 1; number <= options::field_count; ++number) {
        const std::string flag = options::field(number).flag;
        if (names.empty() || names.back() != flag)
            names.push_back(flag);
    }
    names.push_back("seed");
    names.push_back("count");
    names.push_back("keys");
    names.push_back("duplex");
    names.push_back("title");
    return names;
}

// The page's names for the options that are not one field of the form, or
// that the page words otherwise than the form (the form's "Print large"
// speaks of an Epson printer, which means nothing for a PDF).
struct box {
    std::string_view query_name;
    const char* label;
};

constexpr box run_boxes[] = {
    {"digits", "Digits"},    {"large", "Large print (double width)"}, {"seed", "Seed"},   {"count", "Sheets"},
    {"keys", "Answer keys"}, {"duplex", "Two-sided printing"},        {"title", "Title"},
};

int hex_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

// `decoded` is overwritten, and after a failure it holds the part decoded so far. "%41" becomes 4
// * 16 + 1 = 65, "A"; a "%" with fewer than two characters after it is refused.
bool percent_decode(std::string_view text, std::string& decoded)
{
    decoded.clear();
    decoded.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            decoded += text[i];
            continue;
        }
        if (i + 2 >= text.size())
            return false;
        const int high = hex_value(text[i + 1]);
        const int low = hex_value(text[i + 2]);
        if (high < 0 || low < 0)
            return false;
        decoded += static_cast<char>(high * 16 + low);
        // Skips the two digits; the loop's own step passes the "%".
        i += 2;
    }
    return true;
}

std::string percent_encode(std::string_view text)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string encoded;
    for (const char c : text) {
        // Where char is signed, a byte above 127 would be negative and shift to a negative index.
        // As unsigned, byte 195 gives 195 >> 4 = 12 and 195 & 15 = 3, so "%C3".
        const auto byte = static_cast<unsigned char>(c);
        // The comma stays as it is because it separates the parts of an option in query_of.
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
            std::string_view("-._~,").find(c) != std::string_view::npos) {
            encoded += c;
        } else {
            encoded += '%';
            encoded += digits[byte >> 4];
            encoded += digits[byte & 15];
        }
    }
    return encoded;
}

// A fault in the query's form returns at once with the recipe still at its defaults. After a
// refusal by the command line the recipe is filled in all the same, so callers must look at
// `error` first.
recipe_query parse_recipe_query(std::string_view query)
{
    static const std::vector<std::string> names = query_names();
    recipe_query parsed;
    std::vector<std::string> arguments{"tallora", "print"};
    std::vector<std::string> seen;
    while (!query.empty()) {
        const std::size_t end = query.find('&');
        const std::string_view pair = query.substr(0, end);
        query.remove_prefix(end == std::string_view::npos ? query.size() : end + 1);
        if (pair.empty())
            continue;
        // Split before decoding, so an escaped "=" or "&" inside a title stays part of the value.
        const std::size_t equals = pair.find('=');
        std::string name;
        std::string value;
        if (!percent_decode(pair.substr(0, equals), name) ||
            (equals != std::string_view::npos && !percent_decode(pair.substr(equals + 1), value))) {
            parsed.error = "the query has a malformed %-escape";
            return parsed;
        }
        bool known = false;
        for (const std::string& known_name : names)
            known = known || known_name == name;
        // Keeps the query to the listed names, so no other option of the command line can be
        // reached through a URL.
        if (!known || name.find('\0') != std::string::npos) {
            // The name shows as a terminal may show it: the error stays one
            // line whatever the query decoded to.
            parsed.error = "unknown parameter '" + io::screen_text(name.substr(0, name.find('\0'))) + "'";
            return parsed;
        }
        // Refused here so that neither of two values silently wins.
        for (const std::string& earlier : seen) {
            if (earlier == name) {
                parsed.error = box_name(name) + " is given twice";
                return parsed;
            }
        }
        seen.push_back(name);
        if (equals == std::string_view::npos) {
            parsed.error = box_name(name) + " needs a value";
            return parsed;
        }
        // The command line reads C strings: a NUL would cut the value short
        // into one it might take.
        if (value.find('\0') != std::string::npos) {
            parsed.error = box_name(name) + " holds a NUL character";
            return parsed;
        }
        // Name and value travel as one argument, so a value that starts with "-" cannot be taken
        // for another option.
        arguments.push_back("--" + name + "=" + value);
    }
    // Built after `arguments` is complete: the pointers lead into its strings, and a later
    // push_back could move them.
    std::vector<const char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(argument.c_str());
    const run::parsed_command_line line = run::parse_command_line(static_cast<int>(argv.size()), argv.data());
    parsed.recipe = line.line.recipe;
    parsed.seed_given = line.line.seed_given;
    parsed.layout.keys = line.line.keys;
    parsed.layout.duplex = line.line.duplex;
    parsed.layout.title = line.line.title;
    // Every argument is "--NAME=VALUE", so an error is about one option.
    if (!line.error.empty())
        parsed.error = box_name(std::string_view(line.refused_option).substr(2)) + " " + line.refusal;
    // A request makes fewer sheets than a run of the command line may.
    const bool count_refused = line.refused_option == "--count";
    // Replaces the command line's own wording for a refused count, as its range differs. A count
    // that is merely above max_count is reported only when there is no other error.
    if (count_refused || (parsed.error.empty() && parsed.recipe.count > max_count))
        parsed.error = box_name("count") + " must be 1 to " + std::to_string(max_count);
    return parsed;
}

std::vector<std::string> recipe_query_names() { return query_names(); }

// The page's own names come first, so an option made of several fields, such as "digits", gets one
// name instead of that of its first field. An unknown name comes back unchanged.
std::string box_name(std::string_view name)
{
    for (const box& b : run_boxes)
        if (b.query_name == name)
            return b.label;
    for (int number = 1; number <= options::field_count; ++number)
        if (options::field(number).flag == name)
            return options::field(number).name;
    return std::string(name);
}

std::string query_of(const worksheet::recipe& recipe, const run::layout& paper)
{
    std::string query;
    for (int number = 1; number <= options::field_count; ++number) {
        const options::option_field& field = options::field(number);
        // A field with the same flag as the one before adds its value after a comma: two digits
        // fields holding 2 and 1 give "digits=2,1".
        const bool continues = number > 1 && std::string_view(options::field(number - 1).flag) == field.flag;
        // Ended with a NUL because percent_encode receives it as a C string. A "+" is written as
        // "%2B".
        const char value[] = {options::written_value(number, options::field_value(recipe.options, number)),
                              '\0'};
        query += continues ? "," : std::string(query.empty() ? "" : "&") + field.flag + "=";
        query += percent_encode(value);
    }
    query += "&seed=" + std::to_string(recipe.seed) + "&count=" + std::to_string(recipe.count);
    // Keys, duplex and title are left out at their default values, so a plain layout has one short
    // spelling.
    if (paper.keys != run::keys_place::after)
        query += "&keys=" + std::string(run::keys_word(paper.keys));
    if (paper.duplex)
        query += "&duplex=y";
    if (!paper.title.empty())
        query += "&title=" + percent_encode(paper.title);
    return query;
}

} // namespace web
