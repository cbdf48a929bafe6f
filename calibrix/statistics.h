#pragma once
// Average and deviation of a six-sample calibration series.
#include <stdint.h>

inline constexpr int kSampleSlots = 10;  // arrays hold ten, a series keeps six
inline constexpr int kSeriesSamples = 6;

extern double prox_samples[kSampleSlots];
extern double light_samples[kSampleSlots];
// Integer part of the last average, truncated toward zero, low 16 bits.
extern uint16_t raw_data_avg;
// Standard deviation of the last six samples.
extern double raw_variance;

// Average and deviation of samples[0..5], into raw_data_avg and raw_variance.
void variance(const double* samples);
