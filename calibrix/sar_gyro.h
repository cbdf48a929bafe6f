#pragma once
// The SAR proximity sensor (measured, calibrated by its driver, calibration
// data shown) and one gyroscope sample. Each routine takes the sensor type
// letter.

// "/dev/sar" as kept by a started calibration, until the process ends.
extern int sar_cali_fd;

// SAR series of sample_count lines (endless for 0); the sensor stays on.
// 0, -1 (not 's', or power refused), -2 (a read failed) or -22 (no node).
int get_sar_data(char type);
// Starts the driver's SAR calibration; node and sensor stay on after a
// start. 0, -1, the request's nonzero result, or the negated errno when the
// node cannot be opened.
int set_sar_cali(char type);
// Notes the driver's six calibration words; node and sensor stay on.
// 0, -1, -2 or -22.
int get_sar_cali(char type);
// Shows one gyroscope sample in units. 0, -1 or -2.
int get_gyro_data(char type);

// Branches of the command line; each returns the exit status.
int calibrate_sar();
int getconfig_sar();
int measure_sar();
int measure_gyroscope();
