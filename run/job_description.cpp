#include "run/job_description.h"

#include "run/command_line.h"
#include "run/version.h"

#include <initializer_list>
#include <string_view>

namespace run {
namespace {

bool says_yes(char value) { return value != 'N'; }

// The parts a job is said in, in the order they are said; a part that does
// not apply is empty.
struct job_words {
    std::string operation; // "Division"
    std::string pages;     // "3 pages"
    std::string digits;    // "4-digit by 2-digit"
    std::string rule;      // "no remainders", for the operation's own rule only
    std::string jobs;      // "30 jobs", for a run of several
};

job_words words_of(const options::worksheet_options& options, int count)
{
    job_words words;
    const int rule = options::rule_field_of(options.operation);
    words.operation = options::operation_name_of(options.operation);
    words.pages = std::string(1, options.pages) + (options.pages == '1' ? " page" : " pages");
    words.digits = std::string(1, options.digits1) + "-digit by " + options.digits2 + "-digit";
    if (rule != 0) {
        const options::option_field& field = options::field(rule);
        words.rule = says_yes(options::field_value(options, rule)) ? field.yes_words : field.no_words;
    }
    if (count > 1)
        words.jobs = std::to_string(count) + " jobs";
    return words;
}

std::string joined(std::initializer_list<const std::string*> parts)
{
    std::string text;
    for (const std::string* part : parts) {
        if (!part->empty())
            text += (text.empty() ? "" : ", ") + *part;
    }
    return text;
}

// A word a POSIX shell reads back as it is: in single quotes unless it
// needs none, a quote in it closed, escaped and opened again.
std::string shell_quoted(const std::string& word)
{
    const bool plain = !word.empty() && word.find_first_not_of("abcdefghijklmnopqrstuvwxyz"
                                                               "ABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                                               "0123456789,._+:@%/-") == std::string::npos;
    if (plain)
        return word;
    std::string quoted = "'";
    for (const char c : word)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::string flag(int number) { return std::string(" --") + options::field(number).flag + " "; }

// A field's value as the command line writes it.
char written(const options::worksheet_options& values, int number)
{
    return options::written_value(number, options::field_value(values, number));
}

} // namespace

std::string job_subject(const options::worksheet_options& options, int count)
{
    const job_words w = words_of(options, count);
    return joined({&w.operation, &w.pages, &w.digits, &w.rule, &w.jobs});
}

std::string job_title(const options::worksheet_options& options)
{
    const job_words w = words_of(options, 1);
    return joined({&w.operation, &w.digits, &w.rule});
}

std::string reproducing_command(const worksheet::recipe& recipe, const layout& paper)
{
    const options::worksheet_options& o = recipe.options;
    const int rule = options::rule_field_of(o.operation);
    std::string command = "tallora print --seed " + std::to_string(recipe.seed);
    command += flag(1) + written(o, 1);
    command += flag(2) + o.pages;
    command += flag(3) + o.digits1 + "," + o.digits2;
    if (rule != 0)
        command += flag(rule) + written(o, rule);
    command += flag(8) + written(o, 8);
    if (recipe.count > 1)
        command += " --count " + std::to_string(recipe.count);
    if (paper.keys != keys_place::after)
        command += " --keys " + std::string(keys_word(paper.keys));
    if (paper.duplex)
        command += " --duplex";
    if (!paper.title.empty())
        command += " --title " + shell_quoted(paper.title);
    return command;
}

printing::document_info job_document_info(const worksheet::recipe& recipe, const layout& paper,
                                          bool answer_keys)
{
    return {
        answer_keys ? "Tallora answer keys" : "Tallora worksheets",
        job_subject(recipe.options, recipe.count),
        reproducing_command(recipe, paper),
        std::string("Tallora ") + tallora_version(),
    };
}

} // namespace run
