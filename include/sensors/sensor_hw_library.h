#pragma once
// Calls of the sensor hardware library (libgravis, libgravis_system).
#include <cstddef>
#include <cstdint>

#include "nvram/hwm_data.h"

// Result record of the static calibration read-back: the caller zeroes all 40
// bytes; on success x, y, z hold the calibration values.
struct StaticCaliResult {
  int32_t reserved_head[2];
  float x;
  float y;
  float z;
  int32_t reserved_tail[5];
};
static_assert(sizeof(StaticCaliResult) == 40);
static_assert(offsetof(StaticCaliResult, x) == 8 && offsetof(StaticCaliResult, y) == 12 &&
              offsetof(StaticCaliResult, z) == 16);

extern "C" {
int clear_psensor_calibration();
// fd: "/dev/als_ps", opened read-only by the caller. The record is the
// proximity view {0, 0, 3 cm value, threshold}.
int alsps_set_threshold(int fd, HwmData* threshold);
int gsensor_start_static_calibration();
int gyroscope_start_static_calibration();
int gsensor_get_static_calibration(StaticCaliResult* result);
int gyroscope_get_static_calibration(StaticCaliResult* result);
}
