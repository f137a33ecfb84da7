#pragma once

#include <cstdio>
#include <cstdlib>

// A broken property of a harness: says which and aborts, which libFuzzer reports as a crash
// with the input saved, and which fails the replay test.
#define FUZZ_CHECK(condition)                                                                      \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(stderr, "%s:%d: falhou: %s\n", __FILE__, __LINE__, #condition);           \
            std::abort();                                                                          \
        }                                                                                          \
    } while (false)
