#pragma once
// Statistics over the six kept samples of a run.
#include <cstdint>

namespace merlo_statistics {

struct Summary {
  double average;
  int32_t average_integer;  // the average truncated toward zero
  double spread;            // population standard deviation
};

// `samples` holds merlo_state::kSampleCount values.
Summary Summarize(const double* samples);

// Toward zero; values beyond the 32-bit range saturate and NaN gives 0, as
// the phone's processor converts them.
int32_t TruncateToInt32(double value);

}  // namespace merlo_statistics
