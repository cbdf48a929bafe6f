#include "sampling.h"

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
#include "sample_decode.h"
#include "sensors/sensor_requests.h"
#include "settings.h"
#include "statistics.h"

int nocover_mode = 0;
int g_ct_evaluation_algorithm_type = 1;
uint32_t ps_offset = 0;

namespace {

// The accelerometer and the magnetometer run the same series on their own
// node.
struct MotionSeries {
  char type;
  const char* routine;
  const char* open_failure;
  int (*open_node)();
  int (*switch_power)(int fd, int on);
  int (*read_sample)(int fd, acc_evt* event);
};

constexpr MotionSeries kGsensorSeries = {'g', "Get_gsensor_data", kMsgOpenGsensorFail,
                                         gsensor_open, gsensor_power_contorl, gsensor_data_read};
constexpr MotionSeries kMsensorSeries = {'m', "Get_msensor_data", kMsgOpenMsensorFail,
                                         msensor_open, msensor_power_contorl, msensor_data_read};

// Counting down from a negative count wraps instead of overflowing.
void count_down() { sample_count = static_cast<int>(static_cast<unsigned>(sample_count) - 1u); }

int run_motion_series(const MotionSeries& series) {
  int fd = series.open_node();
  if (fd < 0) {
    print_log_error(series.open_failure, series.routine, strerror(errno));
    return -1;
  }
  // Deliberate: a refused power switch returns with the node still open (here
  // and after the loop); the process ends right after, and stations know the
  // run by its messages.
  if (series.switch_power(fd, 1) != 0) {
    print_log_error(kMsgSetModeFail, series.routine, strerror(errno));
    return -1;
  }
  for (;;) {
    pause_200ms();
    acc_evt event{};
    if (series.read_sample(fd, &event) < 0) {
      print_log_error(kMsgSeriesReadFail, series.routine, strerror(errno));
      close(fd);
      return -2;
    }
    if (sample_count == 1) break;
    pause_before_next_sample();
  }
  if (series.switch_power(fd, 0) != 0) {
    print_log_error(kMsgSetModeFail, series.routine, strerror(errno));
    return -1;
  }
  close(fd);
  return 0;
}

int property_number(const char* key, const char* default_value) {
  char value[PROPERTY_VALUE_MAX] = {};
  property_get(key, value, default_value);
  return atoi(value);
}

// Ends the process when a no-cover series ran out of loops; the station
// reads the verdict and the run counts as done. Deliberate: exit(0) from
// inside the series, not an error code, so the exit status stays 0 and
// "failed " is the last line; stations rely on both.
void give_up_if_out_of_loops(long long loop_number, int max_loop) {
  if (loop_number > max_loop && nocover_mode == 1) {
    log_debug(kMsgNocoverFailed);
    print_line_log_debug(kMsgFailed);
    exit(0);
  }
}

// Starts the driver's own no-cover calibration, forcing a power-down when the
// sensor is in use. False when even the forced start failed.
bool start_nocover_calibration(int fd) {
  log_debug(kMsgNocoverStart);
  int word = 0;
  int result = ioctl(fd, PROX_START_NOCOVER_CALI, &word);
  if (result < 0) {
    int error = errno;
    log_error(kMsgEnableCaliErr, result, error);
    if (error == EBUSY) log_error(kMsgInUseByFactory);
    else if (error == EACCES) log_error(kMsgInUseByBoth);
    else if (error == EAGAIN) log_error(kMsgInUseByAndroid);
    log_error(kMsgForcePowerDown);
    word = 1;
    result = ioctl(fd, PROX_START_NOCOVER_CALI, &word);
    if (result < 0) {
      log_error(kMsgForcedCaliErr, result, errno);
      return false;
    }
    // Deliberate: the -s debug mode ends the whole process here, status 0,
    // right after the forced start, before any sample.
    if (test_exit_mode == 1) {
      log_error(kMsgTestExit);
      exit(0);
    }
  }
  log_debug(kMsgNocoverWaitStart);
  pause_500ms();
  pause_500ms();
  log_debug(kMsgNocoverWaitEnd);
  return true;
}

// One raw sample of the calibration series; false (after logging) when the
// read failed.
bool read_series_sample(int fd, char type, int32_t* value) {
  AlsPsData data{};
  if (alsps_data_read(fd, &data, type) < 0) {
    log_error(kMsgSeriesReadAlsPsFail, strerror(errno));
    return false;
  }
  *value = data.value;
  return true;
}

}  // namespace

void pause_before_next_sample() {
  if (sample_count == 0) return;
  if (sample_interval_ms != 0) pause_milliseconds(sample_interval_ms);
  else pause_200ms();
  count_down();
}

int Get_gsensor_data(char type) {
  if (type != kGsensorSeries.type) return 0;
  return run_motion_series(kGsensorSeries);
}

int Get_msensor_data(char type) {
  if (type != kMsensorSeries.type) return 0;
  return run_motion_series(kMsensorSeries);
}

int measure_data(char type, int raw, int count, int interval_ms) {
  int fd = alsps_open();
  if (fd < 0) {
    print_log_error(kMsgOpenAlsPsFail, "measure_data", strerror(errno));
    return -1;
  }
  // Deliberate: a refused power-on ends the series with 0, and so does a
  // failed read inside the loop below; the station judges the measurement by
  // the values shown.
  if (power_contorl(fd, type, 1) != 0) {
    print_log_error(kMsgSetModeFail, "measure_data", strerror(errno));
    close(fd);
    return 0;
  }
  pause_200ms();
  for (int i = 0; i < 5; ++i) {
    pause_100ms();
    AlsPsData discarded{};
    if (alsps_data_read(fd, &discarded, type) < 0) {
      print_log_error(kMsgReadAlsPsFail, "measure_data", strerror(errno));
      close(fd);
      return -2;
    }
  }
  for (int j = 0; count >= 0 && (count == 0 || j < count); j = count == 0 ? j : j + 1) {
    uint32_t value;
    int result;
    if (raw) {
      AlsPsData data{};
      result = alsps_data_read(fd, &data, type);
      value = static_cast<uint32_t>(data.value);
    } else if (type == 'p') {
      uint32_t word = 0;
      result = ioctl(fd, PROX_READ_STATE_OFFSET, &word);
      value = prox_state_shown(word);
      if (result >= 0) ps_offset = prox_offset_of(word);
    } else if (type == 'l') {
      uint32_t word = 0;
      result = ioctl(fd, LIGHT_READ_LUX, &word);
      value = word;
    } else {
      print_log_error(kMsgInvalidTypeParam, "measure_data");
      break;
    }
    if (result < 0) {
      print_log_error(kMsgReadAlsPsFail, "measure_data", strerror(errno));
      break;
    }
    if (!verb_is("calibration")) print_log_debug(kMsgMeasuredValue, value);
    pause_milliseconds(interval_ms);
  }
  if (power_contorl(fd, type, 0) != 0) {
    print_log_error(kMsgSetModeFail, "measure_data", strerror(errno));
    return -1;
  }
  close(fd);
  return 0;
}

int Get_data(char type) {
  int fd = alsps_open();
  if (fd < 0) {
    log_error(kMsgSeriesOpenFail, strerror(errno));
    return -1;
  }
  int ct_min = 0;
  int ct_max = 0;
  int max_loop = 1;
  if (type == 'p' && prox_cali_mode == 0) {
    nocover_mode = 1;
    ct_min = property_number(kCtMinProperty, kCtMinDefault);
    ct_max = property_number(kCtMaxProperty, kCtMaxDefault);
    max_loop = property_number(kCtMaxLoopProperty, kCtMaxLoopDefault);
    g_ct_evaluation_algorithm_type = property_number(kCtAlgoTypeProperty, kCtAlgoTypeDefault);
    log_debug(kMsgCtMin, ct_min);
    log_debug(kMsgCtMax, ct_max);
    log_debug(kMsgCtMaxLoop, max_loop);
    log_debug(kMsgCtAlgoType, g_ct_evaluation_algorithm_type == 0 ? "coarse" : "fine");
    if (!start_nocover_calibration(fd)) {
      close(fd);
      // Deliberate: loop number 0 gives up only under a negative loop
      // limit; otherwise the series returns -1 and the step shows its Fail
      // line.
      give_up_if_out_of_loops(0, max_loop);
      return -1;
    }
  }
  if (power_contorl(fd, type, 1) != 0) {
    log_error(kMsgSeriesSetModeFail, strerror(errno));
    close(fd);
    give_up_if_out_of_loops(0, max_loop);
    return -1;
  }

  int result = 0;
  // Wide enough to count one past any loop limit a property can set.
  long long loop_number = 0;
  bool warmed_up = true;
  for (int i = 0; i < 5; ++i) {
    pause_100ms();
    int32_t discarded;
    if (!read_series_sample(fd, type, &discarded)) {
      result = -2;
      warmed_up = false;
      break;
    }
  }
  if (warmed_up && max_loop < 1) {
    loop_number = 1;
  } else if (warmed_up) {
    for (loop_number = 1; loop_number <= max_loop; ++loop_number) {
      log_debug(kMsgSampleLoop, static_cast<int>(loop_number), max_loop);
      bool valid = true;
      bool read_failed = false;
      int32_t kept[kSeriesSamples] = {};
      for (int j = 0; j < kSeriesSamples; ++j) {
        pause_200ms();
        int32_t v;
        if (!read_series_sample(fd, type, &v)) {
          read_failed = true;
          break;
        }
        if (type == 'p') {
          prox_samples[j] = v;
          kept[j] = v;
        } else if (type == 'l') {
          light_samples[j] = v;
        }
        log_debug(kMsgRawSample, type, j, v);
        if (nocover_mode != 1) continue;
        // Deliberate: a zero sample spoils the loop even when its re-read
        // gives a good value; the re-read value is still kept.
        if (v == 0) {
          log_debug(kMsgZeroSample, j, 0);
          pause_200ms();
          int32_t w;
          if (!read_series_sample(fd, type, &w)) {
            read_failed = true;
            break;
          }
          log_debug(kMsgInnerLoop, 0, 1, w);
          if (w >= 1) {
            prox_samples[j] = w;
            kept[j] = w;
            log_debug(kMsgInnerLoopValid, j, w);
          }
          valid = false;
        } else if ((v < ct_min || v > ct_max) && g_ct_evaluation_algorithm_type == 1) {
          log_debug(kMsgFineInvalid, j, v);
          valid = false;
          break;
        }
      }
      if (read_failed) {
        result = -2;
        break;
      }
      // Deliberate: the coarse check sums, divides and compares as unsigned
      // 32-bit numbers, so a negative sample wraps the sum and a negative
      // ct_min or ct_max property becomes a huge limit. Stations' verdicts
      // depend on the check as it stands; do not make it signed.
      if (valid && nocover_mode == 1 && g_ct_evaluation_algorithm_type == 0) {
        uint32_t sum = 0;
        for (int32_t sample : kept) sum += static_cast<uint32_t>(sample);
        uint32_t avg_value_cal = sum / kSeriesSamples;
        log_debug(kMsgCoarseAvg, static_cast<int>(avg_value_cal));
        if (avg_value_cal > static_cast<uint32_t>(ct_max) ||
            avg_value_cal < static_cast<uint32_t>(ct_min)) {
          log_debug(kMsgCoarseInvalid, static_cast<int>(avg_value_cal));
          valid = false;
        }
      }
      if (valid) {
        log_debug(kMsgLoopValid);
        result = 0;
        break;
      }
      log_debug(kMsgSampleAgainStart);
      pause_500ms();
      pause_500ms();
      log_debug(kMsgSampleAgainEnd);
      if (loop_number == max_loop) {
        result = 0;
        loop_number = static_cast<long long>(max_loop) + 1;
        break;
      }
    }
  }

  if (power_contorl(fd, type, 0) != 0) {
    log_error(kMsgSeriesSetModeFail, strerror(errno));
    result = -1;
  }
  close(fd);
  give_up_if_out_of_loops(loop_number, max_loop);
  return result;
}
