#pragma once
// The calibration records of NVRAM files 12 (accelerometer) and 18
// (proximity), kept in memory as HwmData.
#include <stdint.h>

#include "device.h"
#include "nvram/hwm_data.h"

// File 12 counts are 1/65536 of standard gravity, converted in float32;
// writing rounds halves away from zero and saturates at the 32-bit range.
int32_t acc_count_from_value(float value);
float acc_value_from_count(int32_t count);

extern "C" {
// Exported: other components of the phone call these by name.
CALIBRIX_EXPORT int gsensor_read_nvram(HwmData* data);
CALIBRIX_EXPORT int gsensor_write_nvram(HwmData* data);
}

// Proximity view, slots 1 to 3.
int read_nvram(HwmData* data);
int write_nvram(HwmData* data);
