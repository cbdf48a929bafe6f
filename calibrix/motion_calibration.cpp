#include "motion_calibration.h"

#include <cutils/properties.h>
#include <errno.h>
#include <string.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "calibration_properties.h"
#include "messages.h"
#include "output.h"
#include "pause.h"
#include "result.h"
#include "sampling.h"
#include "sensors/sensor_requests.h"

int acc_cali_fd = -1;

extern "C" int gsensor_start_static_calibration() {
  const char* routine = "gsensor_start_static_calibration";
  acc_cali_fd = open_for_calibration(sensor_node::kGsensor, routine, kMsgCouldNotOpenSensor);
  if (acc_cali_fd < 0) return acc_cali_fd;
  if (gsensor_power_contorl(acc_cali_fd, 1) != 0) {
    print_log_error(kMsgSetModeFail, routine, strerror(errno));
    return -1;
  }
  pause_200ms();
  // The request carries no size, and the same driver answers other callers
  // in a 128-byte text buffer: hand it that much room, the start word first.
  int32_t start[kSensorTextBytes / 4] = {1};
  int result = ioctl(acc_cali_fd, ACC_START_STATIC_CALI, start);
  if (result != 0) {
    print_log_error(kMsgEnableCaliErrRoutine, routine, result);
    close(acc_cali_fd);
    acc_cali_fd = -1;
    return result;
  }
  return 0;
}

int gsensor_get_cali(HwmData* data) {
  // Left open: the process ends right after the read-back.
  int fd = open_for_query(sensor_node::kGsensor, "gsensor_get_cali");
  if (fd < 0) return fd;
  int32_t words[3] = {};
  int result = ioctl(fd, ACC_GET_CALI, words);
  if (result != 0) {
    print_log_error(kMsgGetCaliErr, "gsensor_get_cali", result);
    return result;
  }
  data->x = static_cast<float>(words[0]) / 1000.0f;
  data->y = static_cast<float>(words[1]) / 1000.0f;
  data->z = static_cast<float>(words[2]) / 1000.0f;
  return 0;
}

int calibrate_accelerometer() {
  property_set(kAccelCalibrateProperty, "0");
  // A failed start shows only in the verdict.
  gsensor_start_static_calibration();
  calibration_get_result('g');
  return 0;
}

int calibrate_magnetometer() {
  int result = Get_msensor_data('m');
  if (result != 0) {
    print_log_debug(kMsgFailReadData, 'm', result);
    return result;
  }
  calibration_get_result('m');
  return 0;
}

int getconfig_accelerometer() {
  HwmData data{};
  int result = gsensor_get_cali(&data);
  if (result != 0) {
    print_log_debug(kMsgFailConfigRead, result);
    return result;
  }
  print_log_debug(kMsgAccConfig, data.x, data.y, data.z);
  return 0;
}
