#pragma once
// Opening, switching and reading the sensor nodes. Nodes are opened
// read-only; routines return 0 on success unless noted.
#include "sensor_records.h"

#define CALIBRIX_EXPORT __attribute__((visibility("default")))

// Each returns the descriptor, or -1 after reporting why.
int alsps_open();
int gsensor_open();
int msensor_open();

extern "C" {
// Exported: other components of the phone call these by name.
CALIBRIX_EXPORT int gsensor_close(int fd);
CALIBRIX_EXPORT int msensor_close(int fd);
}

// Sensor power; a refused switch returns the request's result.
int gsensor_power_contorl(int fd, int on);
int msensor_power_contorl(int fd, int on);
// 'p', 'l' and 's' switch their sensor; other letters do nothing.
int power_contorl(int fd, char type, int on);

// One text sample. Only an invalid descriptor gives a negative result (-22);
// a failed or malformed read leaves `event` as it was and returns 0.
int gsensor_data_read(int fd, acc_evt* event);
int msensor_data_read(int fd, acc_evt* event);

// One raw light ('l') or proximity ('p') count into data->value. Returns -22
// for an invalid descriptor, the request's result when it fails, 0 for any
// other letter without asking the driver.
int alsps_data_read(int fd, AlsPsData* data, char type);

// Opens a node for a calibration request. Descriptor 0 counts as a failure
// (and is closed again). A failure is reported with `failure_format`
// ("%s" routine, "%s" error text) and gives the negated errno, or -1 when
// no system call failed.
int open_for_calibration(const char* node, const char* routine, const char* failure_format);
// Opens a node to read a calibration back; -22 after reporting the invalid
// descriptor (descriptor 0 included, and closed again).
int open_for_query(const char* node, const char* routine);
