/*
 * Gives the program's version as text, taken from TALLORA_VERSION.
 */
#include "app/version.h"

namespace app {

const char* tallora_version() { return TALLORA_VERSION; }

} // namespace app
