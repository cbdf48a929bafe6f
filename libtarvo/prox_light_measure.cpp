#include <android/log.h>

#include "device_access.h"
#include "libtarvo/tarvo.h"
#include "messages.h"
#include "output.h"

using namespace tarvo_text;
using tarvo_output::PrintLogInfo;
using tarvo_output::PrintLogError;
using tarvo_output::LogInfo;

namespace {

constexpr int kReadings = 12;
constexpr int kDiscarded = 6;  // the sensor settles during the first readings
constexpr int kKept = kReadings - kDiscarded;
constexpr int kReadingPauseMs = 100;

// Powers the sensor on, takes the readings, powers it off; `caller` names
// the operation in messages. A failed read leaves the sensor on.
int TakeSamples(SensorType type, const char* caller, int (&kept)[kKept]) {
  const SENSOR_INFO& row = sensor_info_table[type];
  if (SwitchPower(row, 1) != 0) {
    PrintLogError(kPowerOnFailed, caller, row.name);
    return -1;
  }
  int32_t raw = -1;
  for (int i = 0; i < kReadings; ++i) {
    sensor_delay(kReadingPauseMs);
    int rc = sensor_measure(type, &raw);
    if (rc != 0) {
      PrintLogError(kMeasureFailed, caller, row.name);
      return rc;
    }
    if (i >= kDiscarded) kept[i - kDiscarded] = raw;
  }
  if (SwitchPower(row, 0) != 0) {
    PrintLogError(kPowerOffFailed, caller, row.name);
    return -1;
  }
  return 0;
}

}  // namespace

int psensor_measure(void* arg) {
  double own[2] = {};
  double* result = arg != nullptr ? static_cast<double*>(arg) : own;
  int samples[kKept] = {};
  int rc = TakeSamples(SENSOR_PROX, __func__, samples);
  if (rc != 0) return rc;
  if (variance(samples, kKept, &result[0], &result[1]) != 0) {
    PrintLogError(kProxVarianceFailed, __func__);
    return -3;
  }
  PrintLogInfo(kProxResult, result[0]);
  return 0;
}

int lsensor_measure(void* arg) {
  double own = 0;
  double* result = arg != nullptr ? static_cast<double*>(arg) : &own;
  int samples[kKept] = {};
  const SENSOR_INFO& row = sensor_info_table[SENSOR_LIGHT];
  int rc = TakeSamples(SENSOR_LIGHT, __func__, samples);
  if (rc != 0) return rc;
  if (variance(samples, kKept, result, nullptr) != 0) {
    PrintLogError(kLightVarianceFailed, __func__, row.name);
    return -3;
  }
  double average = *result;
  // The driver fills word 0 of a 12-byte buffer: the factor times 1000.
  int32_t cali_buffer[kLightCaliBufferBytes / 4] = {};
  rc = sensor_do_ioctl(row.node_path, row.get_cali_request, cali_buffer);
  if (rc != 0) {
    PrintLogError(kSensorIoctlFailed, "sensor_get_calibration", row.name, rc);
    PrintLogError(kGetCalibrationFailed, __func__, row.name);
    return -3;
  }
  // Deliberate: the calibration value is read after the sensor is off, and a
  // value of 0 leaves the average as it is.
  int32_t cali = cali_buffer[0];
  PrintLogInfo(kSucceed, "sensor_get_calibration");
  LogInfo(kLightRaw, average, cali);
  double light = cali == 0 ? average : average * static_cast<float>(cali) / 1000;
  *result = light;
  PrintLogInfo(kLightResult, light, static_cast<double>(static_cast<float>(cali) / 1000));
  return 0;
}

// Deliberate: both calibrations succeed without touching a device; callers
// reach them through execute_cmd and take 0 as done.
int psensor_cali(void*) { return 0; }

int lsensor_cali(void*) { return 0; }
