// A run of sheets in words, for the document information of the PDFs it
// becomes, so that a sheet found later says what it is and how to make it
// again.
#pragma once

#include "options/settings.h"
#include "printing/printer.h"
#include "run/run.h"
#include "worksheet/sheet.h"

#include <string>

namespace run {

// "Division, 3 pages, 4-digit by 2-digit, no remainders"; a run of several
// sheets adds ", 30 jobs". Only the rule that the operation obeys is named.
std::string job_subject(const options::worksheet_options& options, int count);

// What a sheet practises, for the title above its problems: the subject
// without the counts of pages and jobs, "Division, 4-digit by 2-digit, no
// remainders".
std::string job_title(const options::worksheet_options& options);

// The command that prints the recipe's sheets again: "tallora print --seed
// 1812433253 --operation / --pages 3 --digits 4,2 --remainder n --large y",
// with where the keys go and --duplex when the layout is not the default,
// and a title given for the sheets as --title, quoted for a POSIX shell.
// Multiplication is written "x", which a shell leaves as it is.
std::string reproducing_command(const worksheet::recipe& recipe, const layout& paper = {});

// Title, Creator, Subject and Keywords (the reproducing command); the title
// says "answer keys" for a document of answer keys alone.
printing::document_info job_document_info(const worksheet::recipe& recipe, const layout& paper = {},
                                          bool answer_keys = false);

} // namespace run
