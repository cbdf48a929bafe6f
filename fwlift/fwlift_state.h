#pragma once
// What the checks learn about the device and hand on to the download; one
// record for the life of the process.
#include <cstdint>

#include "cid.h"
#include "emmc/misc_sd.h"

struct FwliftState {
  const char* program_name = "";
  uint8_t ext_csd[kExtCsdBytes] = {};
  uint8_t cid[kCidBytes] = {};
  char product_name[kProductNameBytes] = {};
  bool default_upgrade = false;
};

// A step either lets the run go on or ends it with an exit status.
struct StepResult {
  bool ends_run;
  int status;
};
inline constexpr StepResult kGoOn{false, 0};
inline constexpr StepResult end_run(int status) { return {true, status}; }
