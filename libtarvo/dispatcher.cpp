/*
 * Maps an operation word and a sensor word to one exported routine. execute_cmd refuses null
 * words, and FindFunctionRow scans func_table from the top. The first matching row's function gets
 * arg, and its status is returned unchanged.
 */
#include "dispatcher.h"

#include <android/log.h>
#include <string.h>

#include "libtarvo/tarvo.h"
#include "messages.h"
#include "output.h"

using namespace tarvo_text;
using tarvo_output::PrintLogError;
using tarvo_output::LogInfo;

const FUNC_ENTRY func_table[func_len] = {
    {"measure", "prox", psensor_measure},
    {"measure", "light", lsensor_measure},
    {"calibration", "prox", psensor_cali},
    {"calibration", "light", lsensor_cali},
    {"calibration", "sar", sar_cali},
    {"calibrate", "sar", sar_cali},
    {"measure", "sar", sar_measure},
    {"dump", "sar", sar_dump},
    {"read", "sar", sar_read_reg},
    {"write", "sar", sar_write_reg},
};

// Deliberate: a word matches when it is a leading part of the table's word,
// so "cal" finds row 5 and two empty words find row 1; callers use short
// words.
int FindFunctionRow(const char* operation, const char* type) {
  size_t operation_length = strlen(operation);
  size_t type_length = strlen(type);
  // Each word is compared over its own length only. So "calibrate" with "sar" skips row index 4,
  // where "calibration" differs at its ninth letter, and reaches row index 5; "measures" fails
  // "measure" at the table's terminating zero.
  for (size_t row = 0; row < func_len; ++row) {
    if (strncmp(operation, func_table[row].operation, operation_length) == 0 &&
        strncmp(type, func_table[row].type, type_length) == 0)
      return static_cast<int>(row);
  }
  return -1;
}

int execute_cmd(const char* operation, const char* type, void* arg) {
  LogInfo(kEnter, __func__);
  if (operation == nullptr || type == nullptr) {
    PrintLogError(kWordsNull, __func__);
    return -2;
  }
  LogInfo(kSearch, operation, type, static_cast<unsigned long>(func_len));
  int row = FindFunctionRow(operation, type);
  if (row < 0) {
    PrintLogError(kNotFound, __func__);
    return -2;
  }
  LogInfo(kFound);
  return func_table[row].function(arg);
}
