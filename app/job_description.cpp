/*
 * Puts a print job into words for a PDF's document information: a readable subject and the command
 * that makes the job again. Both texts take the operation's name and rule from the operations
 * table, and the command takes its option names and aliases from the form's field table, so it has
 * to stay in step with what the command line parser accepts.
 */
#include "app/job_description.h"

#include "app/version.h"

#include <string_view>

namespace app {
namespace {

struct operation_words {
    char operation;
    const char* name;
    // The Y/N field (5 to 7) that shapes this operation's problems; 0 for none.
    int rule;
    const char* allowed; // the rule's words for "Y" and for "N"
    const char* refused;
};

constexpr operation_words operations[] = {
    {'+', "Addition", 5, "with carries", "no carries"},
    {'-', "Subtraction", 6, "with borrowing", "no borrowing"},
    {'*', "Multiplication", 0, nullptr, nullptr},
    {'/', "Division", 7, "with remainders", "no remainders"},
};

// An operation not in the table is described as addition, the first row, so the result is always a
// valid reference.
const operation_words& words_for(char operation)
{
    for (const operation_words& words : operations)
        if (words.operation == operation)
            return words;
    return operations[0];
}

// Anything but a capital 'N' counts as yes.
bool says_yes(char value) { return value != 'N'; }

const char* yes_no(char value) { return says_yes(value) ? "y" : "n"; }

// A value of field 1..8 as the command line writes it: by its alias when it
// has one ("x" for "*"), which needs no quoting.
char written(int number, char value)
{
    // The aliases are pairs, the character to type and then the value it stands for; the first
    // pair with this value wins. The loop bound skips an unpaired last character.
    const std::string_view aliases = options::field(number).aliases;
    for (std::size_t i = 0; i + 1 < aliases.size(); i += 2)
        if (aliases[i + 1] == value)
            return aliases[i];
    return value;
}

std::string flag(int number) { return std::string(" --") + options::field(number).flag + " "; }

} // namespace

std::string job_subject(const options::worksheet_options& options, int count)
{
    const operation_words& words = words_for(options.operation);
    std::string subject = words.name;
    // The std::string is needed: adding a char to a bare literal would move the pointer instead of
    // joining text.
    subject += std::string(", ") + options.pages + (options.pages == '1' ? " page" : " pages");
    subject += std::string(", ") + options.digits1 + "-digit by " + options.digits2 + "-digit";
    if (words.rule != 0)
        subject += std::string(", ") +
                   (says_yes(options::field_value(options, words.rule)) ? words.allowed : words.refused);
    if (count > 1)
        subject += ", " + std::to_string(count) + " jobs";
    return subject;
}

std::string reproducing_command(const worksheet::recipe& recipe)
{
    const options::worksheet_options& o = recipe.options;
    const operation_words& words = words_for(o.operation);
    std::string command = "tallora print --seed " + std::to_string(recipe.seed);
    command += flag(1) + written(1, o.operation);
    command += flag(2) + o.pages;
    command += flag(3) + o.digits1 + "," + o.digits2;
    if (words.rule != 0)
        command += flag(words.rule) + yes_no(options::field_value(o, words.rule));
    command += flag(8) + yes_no(o.print_large);
    // Left out for a single job, as 1 is the parser's default count.
    if (recipe.count > 1)
        command += " --count " + std::to_string(recipe.count);
    return command;
}

printing::document_info job_document_info(const worksheet::recipe& recipe)
{
    // The values go by position: title, subject, keywords, creator.
    return {
        "Tallora worksheets",
        job_subject(recipe.options, recipe.count),
        reproducing_command(recipe),
        std::string("Tallora ") + tallora_version(),
    };
}

} // namespace app
