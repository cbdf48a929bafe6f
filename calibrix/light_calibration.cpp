#include "light_calibration.h"

#include <cutils/properties.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "calibration_properties.h"
#include "calibration_values.h"
#include "device.h"
#include "messages.h"
#include "output.h"
#include "result.h"
#include "sampling.h"
#include "sensors/sensor_requests.h"
#include "statistics.h"

namespace {

int send_light_calibration(unsigned long request, uint16_t value, const char* routine) {
  int fd = open_for_calibration(sensor_node::kAlsPs, routine, kMsgCouldNotOpenSensor);
  if (fd < 0) return fd;
  uint32_t word = value;
  int result = ioctl(fd, request, &word);
  if (result != 0) print_log_error(kMsgEnableCaliErrRoutine, routine, result);
  close(fd);
  return result;
}

// The light series both calibrations start with; false after showing the
// failure (always under the letter 'l').
bool take_light_series(int* status) {
  *status = Get_data('l');
  if (*status != 0) {
    print_log_debug(kMsgFailReadData, 'l', *status);
    return false;
  }
  variance(light_samples);
  return true;
}

}  // namespace

int set_als_cali(uint16_t factor) {
  return send_light_calibration(LIGHT_SET_CALI, factor, "set_als_cali");
}

int set_als_0lux_cali(uint16_t dark_value) {
  return send_light_calibration(LIGHT_SET_ZERO_LUX_CALI, dark_value, "set_als_0lux_cali");
}

int get_als_cali(caliData* data) {
  int fd = open_for_query(sensor_node::kAlsPs, "get_als_cali");
  if (fd < 0) return fd;
  int32_t buffer[kLightCaliBufferBytes / 4] = {};
  int result = ioctl(fd, LIGHT_GET_CALI, buffer);
  if (result != 0) print_log_error(kMsgGetCaliErr, "get_als_cali", result);
  else data->slot[2] = static_cast<float>(buffer[0]) / 1000.0f;
  close(fd);
  return result;
}

int calibrate_light() {
  property_set(kLightCalibrateProperty, "0");
  int status;
  if (!take_light_series(&status)) return status;
  uint32_t offset_lux = light_factor(raw_data_avg);
  // Deliberate: the driver gets the low 16 bits, so averages of 1 to 3 send
  // 3392, 34464 or 1130, and an average of 0 sends 0.
  uint16_t sent = static_cast<uint16_t>(offset_lux & 0xffffu);
  log_debug(kMsgOffsetLux, sent, raw_data_avg);
  int result = set_als_cali(sent);
  if (result != 0) {
    print_line_log_debug(kMsgFailCalibrateLight);
    return result;
  }
  calibration_get_result('l');
  return 0;
}

int calibrate_dark() {
  property_set(kDarkCalibrateProperty, "0");
  int status;
  if (!take_light_series(&status)) return status;
  log_debug(kMsgRawVariance, raw_variance);
  int result = set_als_0lux_cali(raw_data_avg);
  if (result != 0) {
    print_log_debug(kMsgFailReadData, 'b', result);
    return result;
  }
  calibration_get_result('b');
  // Deliberate: the dark value is the program's result, so the exit status is
  // its low 8 bits whatever the poll found; stations read it.
  return raw_data_avg;
}

int getconfig_light() {
  caliData data{};
  int result = get_als_cali(&data);
  if (result != 0) {
    print_log_debug(kMsgFailReadFactor, 'l', result);
    return result;
  }
  if (data.slot[2] == 0.0f) print_line_log_debug(kMsgInitLightFactor);
  else print_log_debug(kMsgLightFactor, data.slot[2]);
  return 0;
}
