#pragma once
// Device helpers under every operation: each request is one open, one
// request and one close of the node, so no descriptor outlives a request.
#include "sensor_table.h"
#include "sensors/sensor_requests.h"

int sensor_do_ioctl(const char* node_path, unsigned long request, void* arg);
// Register access on the sensor's register request; action 1 reads, 2 writes.
int sensor_rw_register(SensorType type, REGISTER_DATA* data);
// One raw sample: one word for light and proximity, three for SAR.
int sensor_measure(SensorType type, void* data);

// Switches the sensor of `row` on (1) or off (0).
int SwitchPower(const SENSOR_INFO& row, int on);
