/*
 * Returns the TALLORA_VERSION macro, which the build must define as a string.
 */
#include "run/version.h"

namespace run {

const char* tallora_version() { return TALLORA_VERSION; }

} // namespace run
