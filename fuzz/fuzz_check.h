// A property of the fuzzed code that must hold: a broken one aborts at once, so libFuzzer keeps
// the input that broke it.
#pragma once

#include <cstdlib>

inline void check(bool ok)
{
    if (!ok)
        std::abort();
}
