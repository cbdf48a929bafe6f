// The light and proximity node "/dev/als_ps": open and close, power switch,
// one raw read, and the sample run with its statistics.
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "output.h"
#include "merlo/merlo.h"
#include "messages.h"
#include "module_state.h"
#include "pause.h"
#include "sensors/sensor_requests.h"
#include "statistics.h"

using namespace merlo_text;

namespace {

constexpr char kProximity = 'p';
constexpr char kLight = 'l';
constexpr int kWarmUpReadings = 5;
constexpr int64_t kReadingPauseNanoseconds = 100'000'000;

// Where a run of `kind` keeps its samples; null for other kinds.
double* SamplesOf(char kind) {
  if (kind == kProximity) return merlo_state::ps_raw_data;
  if (kind == kLight) return merlo_state::als_raw_data;
  return nullptr;
}

// A reading: a pause, then one read into `value`. False when the read failed
// (the node is then closed). Deliberate: the sensor is left switched on then,
// with no power-off request.
bool TakeReading(int fd, uint32_t* value, char kind) {
  merlo_pause::Sleep(kReadingPauseNanoseconds);
  if (alsps_data_read(fd, value, kind) < 0) {
    merlo_output::LogError(kRunReadFailed, strerror(errno));
    alsps_close(fd);
    return false;
  }
  return true;
}

}  // namespace

extern "C" {

int alsps_open(void) {
  int fd = open(sensor_node::kAlsPs, O_RDONLY);
  if (fd < 0) {
    merlo_output::LogError(kOpenFailed, strerror(errno));
    return -1;
  }
  return fd;
}

int alsps_close(int fd) {
  if (fd < 0) {
    merlo_output::LogError(kCloseInvalid, kCloseName, fd);
    return -1;
  }
  close(fd);
  return 0;
}

int power_contorl(int fd, char kind, int on) {
  uint32_t request;
  const char* failure;
  if (kind == kLight) {
    request = LIGHT_SET_POWER;
    failure = kLightPowerFailed;
  } else if (kind == kProximity) {
    request = PROX_SET_POWER;
    failure = kProxPowerFailed;
  } else {
    return 0;
  }
  int32_t word = on;
  int result = ioctl(fd, request, &word);
  if (result != 0) merlo_output::LogError(failure, strerror(errno));
  return result;
}

int alsps_data_read(int fd, uint32_t* value, char kind) {
  if (fd <= 0) {
    merlo_output::LogError(kInvalidHandle);
    return -22;
  }
  uint32_t request;
  if (kind == kLight) request = LIGHT_READ_RAW;
  else if (kind == kProximity) request = PROX_READ_RAW;
  else return 0;
  uint32_t word = 0;
  int result = ioctl(fd, request, &word);
  if (result != 0) {
    merlo_output::LogError(kReadFailed, fd, result, strerror(errno));
    return result;
  }
  if (value != nullptr) *value = word;
  return 0;
}

int Get_data(char kind) {
  int fd = alsps_open();
  if (fd < 0) {
    merlo_output::LogError(kRunOpenFailed, strerror(errno));
    return -1;
  }
  if (power_contorl(fd, kind, 1) != 0) {
    merlo_output::LogError(kSetModeFailed, strerror(errno));
    alsps_close(fd);
    return -1;
  }
  // Deliberate: a kind other than 'p' or 'l' issues no request but still
  // takes every pause, and stores nothing.
  uint32_t value = 0;
  for (int i = 0; i < kWarmUpReadings; ++i) {
    if (!TakeReading(fd, &value, kind)) return -2;
  }
  double* samples = SamplesOf(kind);
  for (int i = 0; i < merlo_state::kSampleCount; ++i) {
    if (!TakeReading(fd, &value, kind)) return -2;
    merlo_output::LogDebug(kSample, kind, i, static_cast<int>(value));
    if (samples != nullptr) samples[i] = value;
  }
  if (power_contorl(fd, kind, 0) != 0) {
    merlo_output::LogError(kSetModeFailed, strerror(errno));
    alsps_close(fd);
    return -1;
  }
  alsps_close(fd);
  return 0;
}

void variance(double* samples) {
  if (samples == nullptr) return;
  merlo_output::LogDebug(kStatisticsStart);
  for (int i = 0; i < merlo_state::kSampleCount; ++i)
    merlo_output::LogDebug(kStatisticsSample, i, samples[i]);
  merlo_statistics::Summary summary = merlo_statistics::Summarize(samples);
  merlo_output::LogDebug(kStatisticsAverage, summary.average);
  // Deliberate: only the low 16 bits are kept, while the log shows the whole
  // integer.
  merlo_state::raw_data_avg = static_cast<uint16_t>(summary.average_integer);
  merlo_output::LogDebug(kStatisticsInteger, summary.average_integer);
  merlo_state::raw_variance = summary.spread;
  merlo_output::LogDebug(kStatisticsSpread, summary.spread);
}

}  // extern "C"
