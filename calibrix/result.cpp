#include "result.h"

#include <cutils/properties.h>
#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "calibration_properties.h"
#include "device.h"
#include "messages.h"
#include "output.h"
#include "pause.h"
#include "sensors/sensor_requests.h"
#include "settings.h"

namespace {

constexpr int kPollRounds = 101;
// The SAR driver needs a moment after its calibration is taken up.
constexpr int kSarSettleSeconds = 2;

struct CalibrationProperty {
  char type;
  int cali_mode;  // only compared for 'p'
  const char* property;
};

constexpr CalibrationProperty kCalibrationProperties[] = {
    {'g', 0, kAccelCalibrateProperty},     {'l', 0, kLightCalibrateProperty},
    {'b', 0, kDarkCalibrateProperty},      {'m', 0, kMagCalibrateProperty},
    {'p', 0, kProxCtCalibrateProperty},    {'p', 3, kProx3cmCalibrateProperty},
    {'s', 0, kSarCalibrateProperty},
};

}  // namespace

const char* calibration_property(char type, int cali_mode) {
  for (const CalibrationProperty& entry : kCalibrationProperties) {
    if (entry.type != type) continue;
    if (type == 'p' && entry.cali_mode != cali_mode) continue;
    return entry.property;
  }
  return "";
}

// Deliberate: the verdict is only the "pass " or "failed " line; the result is
// 0 either way, so a calibration's exit status never shows it.
int calibration_get_result(char type) {
  const char* property = calibration_property(type, prox_cali_mode);
  for (int round = 0; round < kPollRounds; ++round) {
    pause_100ms();
    char value[PROPERTY_VALUE_MAX] = {};
    property_get(property, value, "0");
    if (atoi(value) != 0) {
      if (type == 's') sensor_delay_s(kSarSettleSeconds);
      print_line_log_debug(kMsgPass);
      return 0;
    }
  }
  print_line_log_debug(kMsgFailed);
  return 0;
}

int set_factory_flag(int flag) {
  int fd = alsps_open();
  if (fd < 0) {
    print_log_error(kMsgOpenAlsPsFail, "set_factory_flag", strerror(errno));
    return -1;
  }
  int32_t word = flag;
  int result = ioctl(fd, FACTORY_FLAG_SET, &word);
  if (result != 0) print_log_error(kMsgFactoryFlagErr, "set_factory_flag", result);
  close(fd);
  return result;
}
