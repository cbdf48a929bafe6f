#pragma once
// The two-step proximity calibration: the crosstalk step (nothing in front
// of the sensor) and the three-centimetre step (a target at 3 cm), each its
// own run, linked only by the temporary files.
#include <stdint.h>

extern uint16_t offset_ct;   // crosstalk: the crosstalk step's average
extern uint16_t offset_3cm;  // the three-centimetre step's average
extern uint16_t offset_5cm;  // derived 5 cm threshold
extern uint16_t delta;       // offset_3cm - offset_ct

// File and record work of one step with its sample average: mode 0 the
// crosstalk step (files, then the result poll), any other mode the
// three-centimetre step (files and NVRAM file 18). A type other than 'p'
// does nothing. 0, -1 on a file failure, or the NVRAM write's negative
// result.
int Ps_save_to_nvram(uint16_t value, char type, int mode);

// Hands offset_3cm and offset_5cm to the driver through the sensor hardware
// library. 0 (also when the old calibration could not be cleared), or -1
// when "/dev/als_ps" cannot be opened.
int set_to_driver();

// Calibration branch 'p' of the command line; returns the exit status.
int calibrate_proximity();
