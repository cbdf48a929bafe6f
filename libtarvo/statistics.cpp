#include <android/log.h>
#include <math.h>

#include "libtarvo/tarvo.h"
#include "messages.h"
#include "output.h"

using namespace tarvo_text;
using tarvo_output::Log;
using tarvo_output::Report;

// Average and population standard deviation of the samples.
int variance(int* samples, int count, double* average, double* spread) {
  Log(ANDROID_LOG_INFO, kVarianceStart);
  if (samples == nullptr) {
    Report(kVarianceNull, __func__);
    return -2;
  }
  if (count < 0) {
    Report(kVarianceBadCount, __func__, count);
    return -2;
  }
  double sum = 0;
  for (int i = 0; i < count; ++i) {
    Log(ANDROID_LOG_DEBUG, kRawData, i, samples[i]);
    sum += samples[i];
  }
  double avg = sum / count;
  Log(ANDROID_LOG_INFO, kAverage, avg);
  double squares = 0;
  for (int i = 0; i < count; ++i) squares += (samples[i] - avg) * (samples[i] - avg);
  double deviation = sqrt(squares / count);
  Log(ANDROID_LOG_INFO, kSpread, deviation);
  if (average != nullptr) *average = avg;
  if (spread != nullptr) *spread = deviation;
  return 0;
}
