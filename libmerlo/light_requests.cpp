// The light sensor's calibration requests on "/dev/als_ps", and the
// library's delay.
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "output.h"
#include "merlo/merlo.h"
#include "messages.h"
#include "pause.h"
#include "sensors/sensor_requests.h"

using namespace merlo_text;

namespace {

constexpr float kLightFactorScale = 1000.0f;
constexpr int64_t kNanosecondsPerMillisecond = 1'000'000;

// Descriptor 0 counts as a failed open; when open really returned it, it is
// closed again so that it does not leak.
void DropDescriptorZero(int fd) {
  if (fd == 0) close(fd);
}

// Sends one 16-bit calibration value, widened to a word.
int SendCalibration(uint32_t request, uint16_t value) {
  int fd = open(sensor_node::kAlsPs, O_RDONLY);
  if (fd <= 0) {
    int error = fd == 0 ? EBADF : errno;
    merlo_output::LogError(kCaliOpenFailed, strerror(error));
    DropDescriptorZero(fd);
    return -error;
  }
  int32_t word = value;
  int result = ioctl(fd, request, &word);
  if (result != 0) merlo_output::LogError(kSetCaliFailed, result);
  close(fd);
  return result;
}

}  // namespace

extern "C" {

int set_als_cali(uint16_t light_factor) { return SendCalibration(LIGHT_SET_CALI, light_factor); }

int set_als_0lux_cali(uint16_t dark_value) {
  return SendCalibration(LIGHT_SET_ZERO_LUX_CALI, dark_value);
}

int get_als_cali(caliData* data) {
  if (data == nullptr) return -22;
  int fd = open(sensor_node::kAlsPs, O_RDONLY);
  if (fd <= 0) {
    merlo_output::LogError(kGetCaliInvalid, fd);
    DropDescriptorZero(fd);
    return -22;
  }
  int32_t buffer[kLightCaliBufferBytes / sizeof(int32_t)] = {};
  int result = ioctl(fd, LIGHT_GET_CALI, buffer);
  if (result != 0) merlo_output::LogError(kGetCaliFailed, result);
  else data->slot[2] = static_cast<float>(buffer[0]) / kLightFactorScale;
  close(fd);
  return result;
}

// Meant for delays below one second; a longer one is refused by nanosleep
// (EINVAL) rather than wrapped around.
int sensor_delay(int milliseconds) {
  return merlo_pause::Sleep(static_cast<int64_t>(milliseconds) * kNanosecondsPerMillisecond);
}

}  // extern "C"
