#pragma once
// Process-wide state of the library: zero at load, no locks (the callers run
// one calibration at a time).
#include <cstdint>

namespace merlo_state {

inline constexpr int kSampleCount = 6;

extern double ps_raw_data[kSampleCount];   // last proximity run
extern double als_raw_data[kSampleCount];  // last light run
extern uint16_t raw_data_avg;              // average of the last statistics call, low 16 bits
extern double raw_variance;                // spread of the last statistics call

extern uint16_t offset_3cm;
extern uint16_t offset_ct;
extern uint16_t delta;
extern uint16_t light_factor;

}  // namespace merlo_state
