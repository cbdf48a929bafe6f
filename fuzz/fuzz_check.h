#pragma once
// The check every fuzz target makes of its invariants: a broken one names
// itself and aborts, so that libFuzzer reports it like a crash and keeps the
// input (fuzz/README.md says how to replay it).
#include <stdio.h>
#include <stdlib.h>

#define FUZZ_CHECK(condition, ...)                                   \
  do {                                                               \
    if (!(condition)) {                                              \
      fprintf(stderr, "%s:%d: invariant broken: %s: ", __FILE__, __LINE__, #condition); \
      fprintf(stderr, __VA_ARGS__);                                  \
      fputc('\n', stderr);                                           \
      abort();                                                       \
    }                                                                \
  } while (0)
