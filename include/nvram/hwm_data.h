#pragma once
// Calibration record shared by the sensor deliverables, and the NVRAM files
// (LIDs) the system reads and writes.
#include <cstddef>
#include <cstdint>

// Four 32-bit slots read in one of two views: accelerometer (x, y, z as
// float32 in m/s^2) or proximity (raw counts in slots 1 to 3).
union HwmData {
  struct {
    float x;
    float y;
    float z;
    int32_t acc_unused;
  };
  struct {
    int32_t ps_unused;
    int32_t offset_ct;   // crosstalk
    int32_t offset_3cm;  // value at 3 cm
    int32_t offset_5cm;  // 5 cm threshold
  };
  int32_t slot[4];
};
static_assert(sizeof(HwmData) == 16);
static_assert(offsetof(HwmData, x) == 0 && offsetof(HwmData, z) == 8);
static_assert(offsetof(HwmData, offset_ct) == 4 && offsetof(HwmData, offset_5cm) == 12);

// NVRAM file numbers.
inline constexpr int BT_ADDR_LID = 1;
inline constexpr int ACC_CALI_LID = 12;
inline constexpr int PROX_CALI_LID = 18;
inline constexpr int WIFI_ADDR_LID = 55;
inline constexpr int PRODUCT_INFO_LID = 61;

// Files 12 and 18 hold three little-endian signed 32-bit integers.
inline constexpr int kCaliImageBytes = 12;

// Bytes a calibration routine moves for a record the NVRAM service reports as
// rec_size x rec_num: the whole 12-byte image (never more: the callers'
// buffers hold no more), or 0 when the record has less room than the image.
// Such a record is refused, reading and writing alike: moving part of the
// image would store or read a cut calibration and still count as success.
inline int calibration_image_bytes(int rec_size, int rec_num) {
  long long bytes = static_cast<long long>(rec_size) * rec_num;
  return bytes >= kCaliImageBytes ? kCaliImageBytes : 0;
}
// Accelerometer image counts are 1/65536 of standard gravity.
inline constexpr float kStandardGravity = 9.80665f;
