// A property check for the fuzz targets: a failed check prints the condition
// and traps, so libFuzzer reports the input as a crash and saves it.
#pragma once

#include <cstdio>

#define FUZZ_CHECK(cond)                                                                                     \
  do {                                                                                                       \
    if (!(cond)) {                                                                                           \
      std::fprintf(stderr, "%s:%d: property failed: %s\n", __FILE__, __LINE__, #cond);                       \
      __builtin_trap();                                                                                      \
    }                                                                                                        \
  } while (false)
