// The properties a fuzz target checks. One that fails says which and
// aborts, so that libFuzzer keeps the input as a finding and a replay of it
// fails its test.
#pragma once

#include <cstdio>
#include <cstdlib>

inline void fuzz_check(bool holds, const char* property)
{
    if (holds)
        return;
    std::fprintf(stderr, "fuzz property broken: %s\n", property);
    std::abort();
}
