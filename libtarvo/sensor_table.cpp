#include "sensor_table.h"

#include "libtarvo/tarvo.h"

namespace {

const uint32_t sar_reg_list[kSarRegisterCount] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
// Filled by sar_dump; shared by every caller of the library.
uint32_t sar_reg_values[kSarRegisterCount];

}  // namespace

const SENSOR_INFO sensor_info_table[kSensorTypeCount] = {
    {"accel", sensor_node::kAccel, SENSOR_ACCEL, 0, 0, 0, 0, 0, nullptr, nullptr, 0},
    {"light", sensor_node::kAlsPs, SENSOR_LIGHT, LIGHT_SET_POWER, LIGHT_READ_RAW, LIGHT_SET_CALI,
     LIGHT_GET_CALI, 0, nullptr, nullptr, 0},
    {"prox", sensor_node::kAlsPs, SENSOR_PROX, PROX_SET_POWER, PROX_READ_RAW, 0, 0, 0, nullptr,
     nullptr, 0},
    {"sar", sensor_node::kSar, SENSOR_SAR, SAR_SET_POWER, SAR_READ, SAR_CALIBRATE, 0,
     SAR_REG_ACCESS, sar_reg_list, sar_reg_values, kSarRegisterCount},
};

const SENSOR_INFO* FindSensor(int type) {
  if (type < 0 || type >= kSensorTypeCount) return nullptr;
  return &sensor_info_table[type];
}

// Callers of older releases link against this symbol.
float factor = 0.45f;
