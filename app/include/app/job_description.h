// A print job in words, for the document information of the PDFs it becomes,
// so that a sheet found later says what it is and how to make it again.
#pragma once

#include "options/settings.h"
#include "render/draw.h"

#include <cstdint>
#include <string>

// "Division, 3 pages, 4-digit by 2-digit, no remainders"; a run of several
// jobs adds ", 30 jobs". Only the rule that the operation obeys is named.
std::string job_subject(const worksheet_options_t& options, int count);

// The command that prints the same `count` jobs again from the generator
// state `seed`: "tallora print --seed 1812433253 --operation / --pages 3
// --digits 4,2 --remainder n --large y". Multiplication is written "x",
// which a shell leaves as it is.
std::string reproducing_command(std::uint32_t seed, const worksheet_options_t& options, int count);

// Title, Creator, Subject and Keywords (the reproducing command).
render::pdf_info job_pdf_info(std::uint32_t seed, const worksheet_options_t& options, int count);
