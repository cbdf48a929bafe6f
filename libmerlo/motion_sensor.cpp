// One switched-on text read of a motion sensor, and the three motion-sensor
// calibrations built on it.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "output.h"
#include "merlo/merlo.h"
#include "messages.h"
#include "sensor_text.h"
#include "sensors/sensor_requests.h"

using namespace merlo_text;

namespace {

// The wait between switching the sensor on and asking for its text.
constexpr useconds_t kSettleMicroseconds = 500'000;

}  // namespace

extern "C" {

// Opens path, switches the sensor on with power_request, waits, reads its text with read_request,
// and logs it raw and in decimal. The sensor is then switched off and the file closed. The result
// is 0 only when both requests succeeded, else -1. A null path counts as a failed open.
int openCalCloseSensor(const char* path, uint32_t power_request, uint32_t read_request) {
  char text[kSensorTextBytes] = {};
  int32_t on = 1;
  const char* shown_path = path != nullptr ? path : "(null)";
  int fd = path != nullptr ? open(path, O_RDONLY) : -1;
  if (fd == -1) {
    merlo_output::LogDebug(kSensorOpenFailed, shown_path);
    return -1;
  }
  int result = -1;
  if (ioctl(fd, power_request, &on) != 0) {
    merlo_output::LogDebug(kSensorInitFailed, shown_path);
  } else {
    usleep(kSettleMicroseconds);
    if (ioctl(fd, read_request, text) != 0) {
      merlo_output::LogDebug(kSensorReadFailed, shown_path);
    } else {
      // Ends the text at the buffer's last byte in case the driver filled it without a terminator.
      text[sizeof text - 1] = '\0';
      merlo_output::LogDebug(kSensorText, shown_path, text);
      merlo_sensor_text::ToDecimal(text, sizeof text);
      // Deliberate: the three values reach only the log; callers get the
      // status alone.
      merlo_output::LogDebug(kSensorValues, shown_path, text);
      result = 0;
    }
  }
  // Power-off is sent even after a failed power-on or read; its own result is ignored.
  on = 0;
  ioctl(fd, power_request, &on);
  close(fd);
  return result;
}

int acc_cali(void) {
  return openCalCloseSensor(sensor_node::kGsensor, ACC_SET_POWER, ACC_START_STATIC_CALI);
}

int gy_cali(void) {
  return openCalCloseSensor(sensor_node::kGyroscope, GYRO_SET_POWER, GYRO_START_STATIC_CALI);
}

int msensor_cali(void) {
  // The magnetometer passes a plain text-read request where the other two pass a
  // static-calibration request.
  return openCalCloseSensor(sensor_node::kMsensor, MAG_SET_POWER, MAG_READ_TEXT);
}

}  // extern "C"
