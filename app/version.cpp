#include "app/version.h"

const char* tallora_version() { return TALLORA_VERSION; }
