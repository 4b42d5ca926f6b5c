#pragma once

#include <cstdio>
#include <cstdlib>

/// Ends the run when an invariant breaks, so that the fuzzer keeps the input.
inline void require(bool ok, const char *what)
{
    if (!ok) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}
