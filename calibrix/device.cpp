/*
 * Wraps the sensor nodes in open, close, power and read routines that report each failure through
 * the print and log helpers and return a status. Accelerometer and magnetometer samples come as
 * text: a request fills a static buffer for that node, and the text is parsed into three integers.
 * Light and proximity counts come as one 32-bit word per request. open_for_calibration and
 * open_for_query serve the calibration modules, which open a node for each request and close it
 * again. No routine here keeps a descriptor; callers pass the one an open routine gave them.
 */
#include "device.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "messages.h"
#include "output.h"
#include "sample_decode.h"
#include "sensors/sensor_requests.h"
#include "settings.h"

namespace {

// Reused for every text read of their node. The byte past the driver's 128
// stays zero, so a text without its terminator still ends inside the buffer.
char acc_text_buffer[kSensorTextBytes + 1];
char mag_text_buffer[kSensorTextBytes + 1];

// Returns open's result as it stands, so a failure is any negative value. failure_format takes the
// routine name, then the error text.
int open_node(const char* path, const char* routine, const char* failure_format) {
  int fd = open(path, O_RDONLY);
  if (fd < 0) print_log_error(failure_format, routine, strerror(errno));
  return fd;
}

// A negative descriptor is reported with the routine name twice and gives -1. Descriptor 0 is
// closed like any other. close's own result is ignored, so every other call returns 0.
int close_node(int fd, const char* routine) {
  if (fd < 0) {
    print_log_error(kMsgCloseInvalid, routine, routine, fd);
    return -1;
  }
  close(fd);
  return 0;
}

// `on` is passed by address, so the driver reads the caller's int. A negative result is returned
// as it stands; any other result becomes 0.
int switch_power(int fd, unsigned long request, int on, const char* routine) {
  int result = ioctl(fd, request, &on);
  if (result < 0) {
    print_log_error(kMsgPowerSwitchFailed, routine, strerror(errno));
    return result;
  }
  return 0;
}

// Reads one text sample into `buffer` and parses it. False (after
// reporting) when the request or the text failed.
bool read_text_sample(int fd, unsigned long request, char* buffer, const char* routine,
                      int32_t words[3]) {
  // Clearing all 129 bytes before each request keeps an earlier sample's text from showing through
  // a shorter reply.
  memset(buffer, 0, kSensorTextBytes + 1);
  if (ioctl(fd, request, buffer) < 0) {
    print_log_error(kMsgReadDataFail, routine, strerror(errno), errno);
    return false;
  }
  // Fewer than three parsed words counts as a format failure, not as a failed request.
  if (parse_text_sample(buffer, words) < 3) {
    print_log_error(kMsgReadFormatFail, routine, strerror(errno), errno);
    return false;
  }
  return true;
}

}  // namespace

// Only this open logs a line on success.
int alsps_open() {
  int fd = open_node(sensor_node::kAlsPs, "alsps_open", kMsgAlsPsOpenFailed);
  if (fd < 0) return -1;
  log_debug(kMsgAlsPsOpened);
  return fd;
}

int gsensor_open() {
  int fd = open_node(sensor_node::kGsensor, "gsensor_open", kMsgGsensorOpenFailed);
  // Any negative descriptor becomes -1.
  return fd < 0 ? -1 : fd;
}

int msensor_open() {
  int fd = open_node(sensor_node::kMsensor, "msensor_open", kMsgMsensorOpenFailed);
  return fd < 0 ? -1 : fd;
}

// Both return close_node's result: -1 for a negative descriptor, otherwise 0.
extern "C" int gsensor_close(int fd) { return close_node(fd, "gsensor_close"); }
extern "C" int msensor_close(int fd) { return close_node(fd, "msensor_close"); }

int gsensor_power_contorl(int fd, int on) {
  return switch_power(fd, ACC_SET_POWER, on, "gsensor_power_contorl");
}

int msensor_power_contorl(int fd, int on) {
  return switch_power(fd, MAG_SET_POWER, on, "msensor_power_contorl");
}

// The letter picks both the request and its failure text. The default branch logs the same success
// line without sending any request, so an unknown letter reads as a successful switch.
int power_contorl(int fd, char type, int on) {
  unsigned long request;
  const char* failure_format;
  switch (type) {
    case 'p':
      request = PROX_SET_POWER;
      failure_format = kMsgPsensorModeErr;
      break;
    case 'l':
      request = LIGHT_SET_POWER;
      failure_format = kMsgAlsModeErr;
      break;
    case 's':
      request = SAR_SET_POWER;
      failure_format = kMsgSarModeErr;
      break;
    default:
      log_debug(kMsgPowerOk, type, on);
      return 0;
  }
  int result = ioctl(fd, request, &on);
  if (result < 0) {
    print_log_error(failure_format, "power_contorl", strerror(errno));
    return result;
  }
  log_debug(kMsgPowerOk, type, on);
  return 0;
}

// Deliberate: a failed request or an unreadable text returns 0 with the
// record untouched, so a series goes on with the previous values; only a bad
// descriptor is an error.
int gsensor_data_read(int fd, acc_evt* event) {
  // Descriptor 0 is rejected along with negative ones; -22 is the negated EINVAL value on Linux.
  if (fd <= 0) {
    print_log_error(kMsgInvalidHandle, "gsensor_data_read");
    return -22;
  }
  int32_t words[3];
  if (!read_text_sample(fd, ACC_READ_TEXT, acc_text_buffer, "gsensor_data_read", words)) return 0;
  // The driver's text carries thousandths: a word of 9806 becomes 9.806.
  event->x = static_cast<float>(words[0]) / 1000.0f;
  event->y = static_cast<float>(words[1]) / 1000.0f;
  event->z = static_cast<float>(words[2]) / 1000.0f;
  print_log_debug(kMsgAccSample, event->x, event->y, event->z);
  return 0;
}

int msensor_data_read(int fd, acc_evt* event) {
  if (fd <= 0) {
    print_log_error(kMsgInvalidHandle, "msensor_data_read");
    return -22;
  }
  int32_t words[3];
  if (!read_text_sample(fd, MAG_READ_TEXT, mag_text_buffer, "msensor_data_read", words)) return 0;
  // Magnetometer words are stored without scaling.
  event->x = static_cast<float>(words[0]);
  event->y = static_cast<float>(words[1]);
  event->z = static_cast<float>(words[2]);
  // The per-sample line is left out while the calibration verb runs.
  if (!verb_is("calibration")) print_log_debug(kMsgMagSample, event->x, event->y, event->z);
  return 0;
}

int alsps_data_read(int fd, AlsPsData* data, char type) {
  if (fd <= 0) {
    print_log_error(kMsgInvalidHandle, "alsps_data_read");
    return -22;
  }
  unsigned long request;
  // Any other letter returns 0 without a request and leaves `data` as it was.
  if (type == 'l') request = LIGHT_READ_RAW;
  else if (type == 'p') request = PROX_READ_RAW;
  else return 0;
  int32_t word = 0;
  int result = ioctl(fd, request, &word);
  if (result < 0) {
    print_log_error(kMsgRawReadErr, "alsps_data_read", fd, result, strerror(errno));
    return result;
  }
  data->value = word;
  return 0;
}

// Only descriptors above 0 pass. errno is saved before close(0) and restored after it, so both the
// report and the result carry the open's error. An errno of 2, for example, returns -2.
int open_for_calibration(const char* node, const char* routine, const char* failure_format) {
  int fd = open(node, O_RDONLY);
  if (fd > 0) return fd;
  int error = errno;
  if (fd == 0) close(0);
  errno = error;
  print_log_error(failure_format, routine, strerror(error));
  // Descriptor 0 with no error behind it must still read as a failure.
  return error != 0 ? -error : -1;
}

// Every failure, descriptor 0 included, gives -22. The report shows the descriptor value, not an
// error text.
int open_for_query(const char* node, const char* routine) {
  int fd = open(node, O_RDONLY);
  if (fd > 0) return fd;
  if (fd == 0) close(0);
  print_log_error(kMsgInvalidHandleValue, routine, fd);
  return -22;
}
