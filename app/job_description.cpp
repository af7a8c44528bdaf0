#include "app/job_description.h"

#include "app/version.h"

namespace {

struct operation_words {
    char operation;
    const char* name;
    const char* written; // as the command line writes it
    // The Y/N option that shapes this operation's problems; null for none.
    char (worksheet_options_t::*rule)[2];
    const char* rule_option;
    const char* allowed; // the rule's words for "Y" and for "N"
    const char* refused;
};

constexpr operation_words operations[] = {
    {'+', "Addition", "+", &worksheet_options_t::allow_carry, "--carry", "with carries", "no carries"},
    {'-', "Subtraction", "-", &worksheet_options_t::allow_borrow, "--borrow", "with borrowing",
     "no borrowing"},
    {'*', "Multiplication", "x", nullptr, nullptr, nullptr, nullptr},
    {'/', "Division", "/", &worksheet_options_t::allow_remainder, "--remainder", "with remainders",
     "no remainders"},
};

const operation_words& words_for(char operation)
{
    for (const operation_words& words : operations)
        if (words.operation == operation)
            return words;
    return operations[0];
}

bool says_yes(const char (&value)[2]) { return value[0] != 'N'; }

const char* yes_no(const char (&value)[2]) { return says_yes(value) ? "y" : "n"; }

} // namespace

std::string job_subject(const worksheet_options_t& options, int count)
{
    const operation_words& words = words_for(options.operation[0]);
    std::string subject = words.name;
    subject += std::string(", ") + options.pages[0] + (options.pages[0] == '1' ? " page" : " pages");
    subject += std::string(", ") + options.digits1[0] + "-digit by " + options.digits2[0] + "-digit";
    if (words.rule != nullptr)
        subject += std::string(", ") + (says_yes(options.*words.rule) ? words.allowed : words.refused);
    if (count > 1)
        subject += ", " + std::to_string(count) + " jobs";
    return subject;
}

std::string reproducing_command(std::uint32_t seed, const worksheet_options_t& options, int count)
{
    const operation_words& words = words_for(options.operation[0]);
    std::string command = "tallora print --seed " + std::to_string(seed);
    command += std::string(" --operation ") + words.written;
    command += std::string(" --pages ") + options.pages[0];
    command += std::string(" --digits ") + options.digits1[0] + "," + options.digits2[0];
    if (words.rule != nullptr)
        command += std::string(" ") + words.rule_option + " " + yes_no(options.*words.rule);
    command += std::string(" --large ") + yes_no(options.print_large);
    if (count > 1)
        command += " --count " + std::to_string(count);
    return command;
}

render::pdf_info job_pdf_info(std::uint32_t seed, const worksheet_options_t& options, int count)
{
    return {
        "Tallora worksheets",
        job_subject(options, count),
        reproducing_command(seed, options, count),
        std::string("Tallora ") + tallora_version(),
    };
}
