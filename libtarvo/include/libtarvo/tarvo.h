#pragma once
// Exported surface of libtarvo: SAR, proximity and light operations on the
// sensor driver nodes, one dispatch entry point, and the library's own copies
// of the proximity calibration-record routines.
//
// Every call returns a signed 32-bit status: 0 success, -1 a device or
// system call failed, -2 a missing or unsupported argument, -3 a later step
// of the operation failed.
#include <cstdint>

#include "nvram/hwm_data.h"

#define TARVO_EXPORT __attribute__((visibility("default")))

// One register of the SAR sensor, as a caller hands it to sar_read_reg and
// sar_write_reg.
struct SAR_REG {
  int32_t address;
  int32_t value;  // out for a read (untouched on failure), in for a write
};
static_assert(sizeof(SAR_REG) == 8);

// Result of sar_dump. `values` points into the library's own buffer, valid
// until the next dump by any caller.
struct SAR_DUMP_DATA {
  int32_t count;
  uint32_t* values;
};
static_assert(sizeof(SAR_DUMP_DATA) == 16);

extern "C" {
// Runs the first operation whose words start with `operation` and `type`.
TARVO_EXPORT int execute_cmd(const char* operation, const char* type, void* arg);

// The operations take one pointer each:
TARVO_EXPORT int sar_read_reg(void* reg);      // SAR_REG*
TARVO_EXPORT int sar_write_reg(void* reg);     // SAR_REG*
TARVO_EXPORT int sar_dump(void* dump);         // SAR_DUMP_DATA*
TARVO_EXPORT int sar_cali(void* keep_running); // one byte; nonzero keeps the sensor powered
TARVO_EXPORT int sar_measure(void* unused);
TARVO_EXPORT int psensor_measure(void* result);  // two doubles (average, spread) or null
TARVO_EXPORT int psensor_cali(void* unused);
TARVO_EXPORT int lsensor_measure(void* result);  // one double (light value) or null
TARVO_EXPORT int lsensor_cali(void* unused);

// Weight of a 5 cm threshold; kept for binary compatibility, nothing reads it.
TARVO_EXPORT extern float factor;
}

// Exported under their type-encoded names.
TARVO_EXPORT int sensor_close(int fd);
TARVO_EXPORT int sensor_delay(int milliseconds);
TARVO_EXPORT int variance(int* samples, int count, double* average, double* spread);
TARVO_EXPORT int read_nvram(HwmData* record);
TARVO_EXPORT int write_nvram(HwmData* record);
TARVO_EXPORT int Ps_save_to_nvram(unsigned short value, char kind, int mode);
