#include "run/job_description.h"

#include "run/command_line.h"
#include "run/version.h"

#include <string_view>

namespace run {
namespace {

bool says_yes(char value) { return value != 'N'; }

std::string flag(int number) { return std::string(" --") + options::field(number).flag + " "; }

// A field's value as the command line writes it.
char written(const options::worksheet_options& values, int number)
{
    return options::written_value(number, options::field_value(values, number));
}

} // namespace

std::string job_subject(const options::worksheet_options& options, int count)
{
    const int rule = options::rule_field_of(options.operation);
    std::string subject = options::operation_name_of(options.operation);
    subject += std::string(", ") + options.pages + (options.pages == '1' ? " page" : " pages");
    subject += std::string(", ") + options.digits1 + "-digit by " + options.digits2 + "-digit";
    if (rule != 0) {
        const options::option_field& field = options::field(rule);
        subject += std::string(", ") +
                   (says_yes(options::field_value(options, rule)) ? field.yes_words : field.no_words);
    }
    if (count > 1)
        subject += ", " + std::to_string(count) + " jobs";
    return subject;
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
