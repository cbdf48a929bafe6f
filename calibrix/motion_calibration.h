#pragma once
// Accelerometer calibration (the driver's own static calibration, and its
// result read back) and the magnetometer's sample check.
#include "device.h"
#include "nvram/hwm_data.h"

// "/dev/gsensor" as kept by a started static calibration, until the
// process ends.
extern int acc_cali_fd;

extern "C" {
// Exported: other components of the phone call it by name. The sensor
// hardware library has a call of the same name; calibrix always runs this
// one. 0, -1 (power switch refused), the request's nonzero result, or the
// negated errno when the node cannot be opened.
CALIBRIX_EXPORT int gsensor_start_static_calibration();
}

// The driver's accelerometer calibration (thousandths) into x, y, z. 0, the
// request's nonzero result, or -22 when the node cannot be opened.
int gsensor_get_cali(HwmData* data);

// Branches of the command line; each returns the exit status.
int calibrate_accelerometer();
int calibrate_magnetometer();
int getconfig_accelerometer();
