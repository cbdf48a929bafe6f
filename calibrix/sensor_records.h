#pragma once
// Records the device layer fills.
#include <stddef.h>
#include <stdint.h>

// One accelerometer or magnetometer sample.
struct acc_evt {
  float x;
  float y;
  float z;
};
static_assert(sizeof(acc_evt) == 12);

// One light or proximity sample; only the reading is used.
struct AlsPsData {
  int32_t value;
};
static_assert(sizeof(AlsPsData) == 4);

// Light calibration read-back; only the third slot is filled.
struct caliData {
  float slot[3];
};
static_assert(sizeof(caliData) == 12);
