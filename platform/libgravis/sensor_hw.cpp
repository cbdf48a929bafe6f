// Host build of the sensor hardware library. It reaches the drivers through
// the requests listed in sensors/sensor_requests.h, so the simulated drivers
// see (and record) everything it does.
#include <fcntl.h>
#include <string.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "sensors/sensor_hw_library.h"
#include "sensors/sensor_requests.h"

#define GRAVIS_EXPORT __attribute__((visibility("default")))

namespace {

// One request on a node opened for it; the request's result, or -1.
int Request(const char* node, unsigned long request, void* argument) {
  int fd = open(node, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  int result = ioctl(fd, request, argument);
  close(fd);
  return result;
}

int ReadCalibration(const char* node, unsigned long request, StaticCaliResult* result) {
  if (result == nullptr) return -22;
  int32_t thousandths[3] = {0, 0, 0};
  if (Request(node, request, thousandths) < 0) return -1;
  result->x = static_cast<float>(thousandths[0]) / 1000.0f;
  result->y = static_cast<float>(thousandths[1]) / 1000.0f;
  result->z = static_cast<float>(thousandths[2]) / 1000.0f;
  return 0;
}

}  // namespace

extern "C" GRAVIS_EXPORT int clear_psensor_calibration() {
  return Request(sensor_node::kAlsPs, PROX_CLEAR_CALI, nullptr) < 0 ? -1 : 0;
}

extern "C" GRAVIS_EXPORT int alsps_set_threshold(int fd, HwmData* threshold) {
  if (threshold == nullptr) return -22;
  return ioctl(fd, PROX_SET_THRESHOLD, threshold) < 0 ? -1 : 0;
}

extern "C" GRAVIS_EXPORT int gsensor_start_static_calibration() {
  char text[kSensorTextBytes] = {};
  return Request(sensor_node::kGsensor, ACC_START_STATIC_CALI, text) < 0 ? -1 : 0;
}

extern "C" GRAVIS_EXPORT int gyroscope_start_static_calibration() {
  char text[kSensorTextBytes] = {};
  return Request(sensor_node::kGyroscope, GYRO_START_STATIC_CALI, text) < 0 ? -1 : 0;
}

extern "C" GRAVIS_EXPORT int gsensor_get_static_calibration(StaticCaliResult* result) {
  return ReadCalibration(sensor_node::kGsensor, ACC_GET_CALI, result);
}

extern "C" GRAVIS_EXPORT int gyroscope_get_static_calibration(StaticCaliResult* result) {
  return ReadCalibration(sensor_node::kGyroscope, GYRO_GET_CALI, result);
}
