#pragma once
// Light sensor calibrations: the factor under a reference light ('l'), the
// dark value with the sensor covered ('b'), and the factor read back.
#include <stdint.h>

#include "sensor_records.h"

// Send LIGHT_SET_CALI / LIGHT_SET_ZERO_LUX_CALI with the value. 0, the
// request's nonzero result, or the negated errno when the node cannot be
// opened.
int set_als_cali(uint16_t factor);
int set_als_0lux_cali(uint16_t dark_value);
// The driver's factor / 1000 into the third slot. 0, the request's nonzero
// result, or -22 when the node cannot be opened.
int get_als_cali(caliData* data);

// Branches of the command line; each returns the exit status.
int calibrate_light();
int calibrate_dark();  // the dark average, as the run's status
int getconfig_light();
