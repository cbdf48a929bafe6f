#pragma once
// The verdict of a calibration and the factory flag.

// Property the result poll watches for a type letter (and, for 'p', the
// step of prox_cali_mode); "" for letters without one.
const char* calibration_property(char type, int cali_mode);

// Waits up to 101 x 0.1 s for the letter's property to turn non-zero and
// shows "pass " or "failed ". Always 0.
int calibration_get_result(char type);

// Sends the factory flag to the light/proximity driver. 0, -1 when the node
// cannot be opened, or the request's nonzero result.
int set_factory_flag(int flag);
