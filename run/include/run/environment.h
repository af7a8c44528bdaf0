// The environment variables the program reads: one table, read once at
// start-up into the run's settings, and the source of what --help says of
// them. Variables that a library reads on its own (CUPS's, TERM) are in the
// table too, so that the documentation names every one.
#pragma once

#include "run/time_limits.h"

#include <optional>
#include <string>

namespace run {

// What the program takes from its environment.
struct environment_settings {
    std::optional<std::string> printer; // TALLORA_PRINTER: where the form's jobs go
    bool labels = true;                 // TALLORA_NO_LABEL not empty: no labels on the form's PDFs
    std::string token_secret;           // TALLORA_TOKEN_SECRET: tallora serve's print token
    run::time_limits limits;            // TALLORA_TIME_LIMITS: shorter waits, for tests
    // Empty when every variable was good; otherwise the one line that says
    // what is wrong with one.
    std::string error;
};

struct environment_variable {
    const char* name;
    const char* help; // --help's words: a line, or lines joined by "\n" shown one under the other
    // Stores a value that is set (possibly empty); null for a variable
    // that a library reads for itself.
    void (*apply)(environment_settings& settings, const char* value);
};

extern const environment_variable environment_variables[];
extern const std::size_t environment_variable_count;

// The settings that `lookup` (getenv by default) gives.
environment_settings read_environment(const char* (*lookup)(const char*) = nullptr);

// The lines --help prints for the table, "  NAME  help".
std::string environment_help();

} // namespace run
