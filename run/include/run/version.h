// The program's version, as the build names it.
#pragma once

// "1.0.0"
namespace run {

const char* tallora_version();

} // namespace run
