/*
 * Computes the mean and the population standard deviation (squared deviations divided by count,
 * not count minus one) of integer samples. Each sample is logged at debug priority and both
 * results at info. A null output pointer skips that result; null samples or a negative count
 * return -2.
 */
#include <android/log.h>
#include <math.h>

#include "libtarvo/tarvo.h"
#include "messages.h"
#include "output.h"

using namespace tarvo_text;
using tarvo_output::PrintLogError;
using tarvo_output::LogDebug;
using tarvo_output::LogInfo;

// Average and population standard deviation of the samples.
int variance(int* samples, int count, double* average, double* spread) {
  LogInfo(kVarianceStart);
  if (samples == nullptr) {
    PrintLogError(kVarianceNull, __func__);
    return -2;
  }
  if (count < 0) {
    PrintLogError(kVarianceBadCount, __func__, count);
    return -2;
  }
  double sum = 0;
  for (int i = 0; i < count; ++i) {
    LogDebug(kRawData, i, samples[i]);
    sum += samples[i];
  }
  double avg = sum / count;
  LogInfo(kAverage, avg);
  double squares = 0;
  for (int i = 0; i < count; ++i) squares += (samples[i] - avg) * (samples[i] - avg);
  // For samples 7 to 12: mean 9.5, squares 17.5, sqrt(17.5 / 6) ≈ 1.708.
  double deviation = sqrt(squares / count);
  LogInfo(kSpread, deviation);
  if (average != nullptr) *average = avg;
  if (spread != nullptr) *spread = deviation;
  return 0;
}
