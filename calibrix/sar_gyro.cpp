/*
 * Reads the SAR sensor and the gyroscope through ioctl requests on their device nodes, starts the
 * SAR driver's own calibration and shows the driver's calibration words. Each routine checks the
 * type letter, opens the node, switches the sensor on with power_contorl, usually pauses 200 ms
 * and then issues its request. The calibrate, getconfig and measure wrappers call those routines
 * with a fixed letter and turn a nonzero result into a logged failure and the exit status.
 * set_sar_cali keeps its node in sar_cali_fd after a successful start, and calibrate_sar then
 * hands over to calibration_get_result('s').
 */
#include "sar_gyro.h"

#include <cutils/properties.h>
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "calibration_properties.h"
#include "device.h"
#include "messages.h"
#include "output.h"
#include "pause.h"
#include "result.h"
#include "sample_decode.h"
#include "sampling.h"
#include "sensors/sensor_requests.h"
#include "settings.h"

// Stays -1 until set_sar_cali opens the node, and goes back to -1 on each failed power or
// calibration step, so it is valid only after a started calibration.
int sar_cali_fd = -1;

namespace {

// Three words per SAR sample; show_sar_sample turns each word into a stage-0 and a stage-1 value,
// giving six numbers a line.
constexpr int kSarReadWords = 3;
constexpr int kGyroWords = 3;

// SAR_READ and SAR_GET_CALI declare 12 bytes; the buffer is as large as
// what the driver really moves.
constexpr int kSarBufferWords = kSarCaliBufferBytes / 4;

// Only the first three words of the larger read buffer are shown; all stage-0 values are logged
// before the stage-1 values.
void show_sar_sample(const int32_t words[kSarReadWords]) {
  float stage0[kSarReadWords];
  float stage1[kSarReadWords];
  for (int i = 0; i < kSarReadWords; ++i) {
    stage0[i] = static_cast<float>(sar_stage0(static_cast<uint32_t>(words[i])));
    stage1[i] = static_cast<float>(sar_stage1(static_cast<uint32_t>(words[i])));
  }
  print_log_debug(kMsgSarSample, stage0[0], stage0[1], stage0[2], stage1[0], stage1[1], stage1[2]);
}

}  // namespace

int get_sar_data(char type) {
  if (type != 's') {
    print_log_error(kMsgNotSar, "get_sar_data");
    return -1;
  }
  int fd = open_for_query(sensor_node::kSar, "get_sar_data");
  if (fd < 0) return fd;
  // A refused power-on closes the node and returns -1, never -2, so callers can tell it from a
  // failed read.
  if (power_contorl(fd, type, 1) != 0) {
    print_log_error(kMsgSarModeFail, "get_sar_data", strerror(errno));
    close(fd);
    return -1;
  }
  // Together with the pause at the top of each round, the first sample comes about 400 ms after
  // power-on and later ones at least 200 ms apart.
  pause_200ms();
  for (;;) {
    pause_200ms();
    int32_t buffer[kSarBufferWords] = {};
    if (ioctl(fd, SAR_READ, buffer) < 0) {
      print_log_error(kMsgSarReadFail, "get_sar_data", strerror(errno));
      close(fd);
      return -2;
    }
    show_sar_sample(buffer);
    // Counted series end here: with sample_count 3, two calls to pause_before_next_sample bring it
    // down to 1, and the third sample returns; with 0 it never reaches 1 and the loop runs until
    // the process stops.
    if (sample_count == 1) {
      close(fd);  // the sensor stays on
      return 0;
    }
    pause_before_next_sample();
  }
}

int set_sar_cali(char type) {
  const char* routine = "set_sar_cali";
  if (type != 's') {
    print_log_error(kMsgNotSar, routine);
    return -1;
  }
  sar_cali_fd = open_for_calibration(sensor_node::kSar, routine, kMsgSarOpenFail);
  if (sar_cali_fd < 0) return sar_cali_fd;
  if (power_contorl(sar_cali_fd, type, 1) != 0) {
    print_log_error(kMsgSarFdFail, routine);
    print_log_error(kMsgSarModeFail, routine, strerror(errno));
    close(sar_cali_fd);
    sar_cali_fd = -1;
    return -1;
  }
  pause_200ms();
  // SAR_CALIBRATE passes no buffer; on a zero result the node stays open in sar_cali_fd with the
  // sensor on while the driver calibrates.
  int result = ioctl(sar_cali_fd, SAR_CALIBRATE, nullptr);
  if (result == 0) return 0;
  print_log_error(kMsgSarCaliErr, routine, result);
  close(sar_cali_fd);
  sar_cali_fd = -1;
  print_log_error(kMsgSarCaliFail, routine);
  // The request's own nonzero result is passed up unchanged as the exit status.
  return result;
}

int get_sar_cali(char type) {
  if (type != 's') return -1;
  // Left open with the sensor on: the process ends right after.
  int fd = open_for_query(sensor_node::kSar, "get_sar_cali");
  if (fd < 0) return fd;
  if (power_contorl(fd, type, 1) != 0) {
    print_log_error(kMsgSarModeFail, "get_sar_cali", strerror(errno));
    return -1;
  }
  int32_t words[kSarBufferWords] = {};
  // The buffer is the full driver-sized one, so the six logged words are all read from what
  // SAR_GET_CALI returned.
  int result = ioctl(fd, SAR_GET_CALI, words);
  if (result != 0) {
    print_log_error(kMsgSarCaliDataFail, "get_sar_cali", result);
    close(fd);
    return -2;
  }
  log_debug(kMsgSarCaliData, static_cast<float>(words[0]), static_cast<float>(words[1]),
       static_cast<float>(words[2]), static_cast<float>(words[3]), static_cast<float>(words[4]),
       static_cast<float>(words[5]));
  return 0;
}

int get_gyro_data(char type) {
  // Left open: the process ends right after the sample.
  int fd = open(sensor_node::kGyroscope, O_RDONLY);
  if (fd < 0) {
    print_log_error(kMsgGyroOpenFail, "get_gyro_data", strerror(errno));
    return -1;
  }
  if (power_contorl(fd, type, 1) != 0) {
    print_log_error(kMsgSetModeFail, "get_gyro_data", strerror(errno));
    return -1;
  }
  pause_200ms();
  int32_t words[kGyroWords] = {};
  if (ioctl(fd, GYRO_READ, words) < 0) {
    print_log_error(kMsgGyroReadFail, "get_gyro_data", strerror(errno));
    close(fd);
    return -2;
  }
  // Raw words are thousandths of a unit: a word of 1500 is shown as 1.50.
  print_log_debug(kMsgGyroSample, static_cast<float>(words[0]) / 1000.0f,
       static_cast<float>(words[1]) / 1000.0f, static_cast<float>(words[2]) / 1000.0f);
  return 0;
}

int calibrate_sar() {
  // Reset to "0" before the start, so the poll in calibration_get_result passes only on a nonzero
  // value written after this point.
  property_set(kSarCalibrateProperty, "0");
  int result = set_sar_cali('s');
  if (result != 0) {
    print_line_log_debug(kMsgFailSetSarCali);
    return result;
  }
  calibration_get_result('s');
  return 0;
}

int getconfig_sar() {
  int result = get_sar_cali('s');
  if (result == 0) {
    log_debug(kMsgSarFactor, 's', 0);
    return 0;
  }
  print_log_debug(kMsgFailReadFactor, 's', result);
  return result;
}

int measure_sar() {
  int result = get_sar_data('s');
  if (result != 0) {
    print_log_debug(kMsgFailReadFactor, 's', result);
    return result;
  }
  return 0;
}

int measure_gyroscope() {
  // 'y' is the gyroscope letter; it is passed to power_contorl to pick the sensor that is switched
  // on.
  int result = get_gyro_data('y');
  if (result != 0) {
    print_log_debug(kMsgFailReadData, 'y', result);
    return result;
  }
  return 0;
}
