/*
 * Computes the mean and population standard deviation of kSampleCount samples in two passes; the
 * second pass measures squared distances from the finished mean.
 */
#include "statistics.h"

#include <cmath>
#include <limits>

#include "module_state.h"

namespace merlo_statistics {

int32_t TruncateToInt32(double value) {
  if (std::isnan(value)) return 0;
  // 2147483648.0 is 2^31, the first value past INT32_MAX; values above -2147483649.0 still
  // truncate normally.
  if (value >= 2147483648.0) return std::numeric_limits<int32_t>::max();
  if (value <= -2147483649.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

Summary Summarize(const double* samples) {
  double sum = 0;
  for (int i = 0; i < merlo_state::kSampleCount; ++i) sum += samples[i];
  Summary summary{};
  summary.average = sum / merlo_state::kSampleCount;
  summary.average_integer = TruncateToInt32(summary.average);
  double squares = 0;
  for (int i = 0; i < merlo_state::kSampleCount; ++i) {
    double difference = samples[i] - summary.average;
    squares += difference * difference;
  }
  // Example: samples 1 to 6 give mean 3.5, squares 17.5, and spread sqrt(17.5/6) ≈ 1.708.
  summary.spread = std::sqrt(squares / merlo_state::kSampleCount);
  return summary;
}

}  // namespace merlo_statistics
