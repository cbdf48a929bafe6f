#pragma once
// Measurement series (samples shown to the operator) and calibration series
// (six kept samples after a warm-up).
#include <stdint.h>

// Set to 1 once a proximity calibration series runs in no-cover mode.
extern int nocover_mode;
// No-cover sample check: 0 coarse (the average), 1 fine (each sample).
extern int g_ct_evaluation_algorithm_type;
// Low half of the last PROX_READ_STATE_OFFSET word.
extern uint32_t ps_offset;

// Accelerometer ('g') or magnetometer ('m') series of sample_count samples
// (endless for 0). 0, -1 (open or power failed) or -2 (a read failed).
int Get_gsensor_data(char type);
int Get_msensor_data(char type);

// Between two shown samples of a counted series: pauses sample_interval_ms
// (0.2 s when it is 0) and counts the sample down. With sample_count 0 it
// does neither, so the series runs until the process is stopped.
void pause_before_next_sample();

// Light ('l') or proximity ('p') series of `count` values (endless for 0),
// raw counts when `raw`, else the lux or state word. 0, -1 or -2.
int measure_data(char type, int raw, int count, int interval_ms);

// Six calibration samples of 'l' or 'p' into light_samples or prox_samples.
// 0, -1 (open, power or no-cover start failed) or -2 (a read failed). A
// no-cover series that runs out of loops ends the process.
int Get_data(char type);
