#pragma once
// Operations reachable through execute_cmd, by an operation word and a
// sensor word.
#include <cstddef>

struct FUNC_ENTRY {
  const char* operation;
  const char* type;
  int (*function)(void* arg);
};

inline constexpr size_t func_len = 10;
extern const FUNC_ENTRY func_table[func_len];

// Index of the first row that the two words select, or -1. A word selects a
// row when it is the row's word or a leading part of it.
int FindFunctionRow(const char* operation, const char* type);
