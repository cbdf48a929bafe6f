#pragma once
// One constant row per sensor: its node and the driver requests that serve
// it. Every device access of the library goes through this table.
#include <cstdint>

#include "sensors/sensor_requests.h"

enum SensorType : int32_t {
  SENSOR_ACCEL = 0,  // described only; no operation uses it
  SENSOR_LIGHT = 1,
  SENSOR_PROX = 2,
  SENSOR_SAR = 3,
};
inline constexpr int kSensorTypeCount = 4;

struct SENSOR_INFO {
  const char* name;
  const char* node_path;
  SensorType type;
  unsigned long power_request;     // argument 1 on, 0 off; 0 when none
  unsigned long read_request;      // one raw sample; 0 when none
  unsigned long set_cali_request;  // 0 when none
  unsigned long get_cali_request;  // 0 when none
  unsigned long register_request;  // REGISTER_DATA payload; 0 when none
  const uint32_t* register_addresses;  // what a register dump reads
  uint32_t* register_values;           // what a register dump fills
  int register_count;
};

extern const SENSOR_INFO sensor_info_table[kSensorTypeCount];

inline constexpr int kSarRegisterCount = 15;

// The row of `type`, or null when `type` names no sensor.
const SENSOR_INFO* FindSensor(int type);
