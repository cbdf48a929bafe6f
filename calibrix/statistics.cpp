#include "statistics.h"

#include <math.h>

#include "messages.h"
#include "output.h"

double prox_samples[kSampleSlots];
double light_samples[kSampleSlots];
uint16_t raw_data_avg;
double raw_variance;

namespace {

// Truncates toward zero into 32 bits; samples are 32-bit counts, so the
// average always fits, but a value outside the range must not be undefined.
int32_t truncate_to_int32(double value) {
  if (!(value > -2147483649.0 && value < 2147483648.0)) return 0;
  return static_cast<int32_t>(value);
}

}  // namespace

void variance(const double* samples) {
  log_debug(kMsgVarianceStart);
  for (int i = 0; i < kSeriesSamples; ++i) log_debug(kMsgVarianceSample, i, samples[i]);
  double sum = 0;
  for (int i = 0; i < kSeriesSamples; ++i) sum += samples[i];
  double avg = sum / kSeriesSamples;
  log_debug(kMsgVarianceAvg, avg);
  int32_t whole = truncate_to_int32(avg);
  // Deliberate: only the low 16 bits are kept (an average of 70000 becomes
  // 4464), while the note shows the whole integer.
  raw_data_avg = static_cast<uint16_t>(static_cast<uint32_t>(whole) & 0xffffu);
  log_debug(kMsgVarianceRawAvg, whole);
  double squares = 0;
  for (int i = 0; i < kSeriesSamples; ++i) squares += (samples[i] - avg) * (samples[i] - avg);
  raw_variance = sqrt(squares / kSeriesSamples);
}
