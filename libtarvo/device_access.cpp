/*
 * Carries out libtarvo's device requests: sensor_do_ioctl opens a node write-only, issues one
 * ioctl and closes the node again. Register access, raw measurement and power switching look up
 * the sensor's row and go through sensor_do_ioctl with that row's request code. Failures go to
 * PrintLogError with the caller's function name. A return of -2 marks a null argument, an unknown
 * sensor, or a zero request code for register access and reads; -1 marks a failed open, ioctl or
 * close.
 */
#include "device_access.h"

#include <android/log.h>
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include "libtarvo/tarvo.h"
#include "messages.h"
#include "output.h"

using namespace tarvo_text;
using tarvo_output::PrintLogError;

int sensor_do_ioctl(const char* node_path, unsigned long request, void* arg) {
  if (node_path == nullptr) {
    PrintLogError(kNodePathNull, __func__);
    return -2;
  }
  int fd = open(node_path, O_WRONLY);
  if (fd < 0) {
    int error = errno;
    PrintLogError(kOpenFailed, __func__, node_path, strerror(error));
    return -1;
  }
  if (ioctl(fd, request, arg) < 0) {
    int error = errno;
    PrintLogError(kIoctlFailed, __func__, strerror(error));
    // The descriptor is closed before returning, so a failed ioctl leaves none open; the ioctl's
    // errno was saved first, since close may change it.
    close(fd);
    return -1;
  }
  if (close(fd) < 0) {
    int error = errno;
    PrintLogError(kCloseFailed, __func__, strerror(error));
    return -1;
  }
  return 0;
}

int sensor_rw_register(SensorType type, REGISTER_DATA* data) {
  if (data == nullptr) {
    PrintLogError(kRegisterDataNull, __func__);
    return -2;
  }
  if (data->action != kRegisterRead && data->action != kRegisterWrite) {
    PrintLogError(kActionUnsupported, __func__, static_cast<int>(type), data->action);
    return -2;
  }
  const SENSOR_INFO* row = FindSensor(type);
  if (row == nullptr || row->register_request == 0) {
    PrintLogError(kRegisterUnsupported, __func__, static_cast<int>(type));
    return -2;
  }
  if (sensor_do_ioctl(row->node_path, row->register_request, data) < 0) {
    PrintLogError(kIoctlProcessFailed, __func__);
    return -1;
  }
  return 0;
}

int sensor_measure(SensorType type, void* data) {
  const SENSOR_INFO* row = FindSensor(type);
  if (row == nullptr) {
    PrintLogError(kSensorTypeUnknown, __func__, static_cast<int>(type));
    return -2;
  }
  if (data == nullptr) {
    PrintLogError(kMeasureDataNull, __func__, row->name);
    return -2;
  }
  if (row->read_request == 0) {
    // The first line names sensor_read_data rather than this function, so one failure logs two
    // lines, the second with the sensor's name.
    PrintLogError(kUnsupportedRead, "sensor_read_data", static_cast<int>(type));
    PrintLogError(kReadDataFailed, __func__, row->name);
    return -2;
  }
  if (sensor_do_ioctl(row->node_path, row->read_request, data) < 0) {
    PrintLogError(kReadIoctlFailed, "sensor_read_data", static_cast<int>(type));
    PrintLogError(kReadDataFailed, __func__, row->name);
    return -1;
  }
  return 0;
}

int SwitchPower(const SENSOR_INFO& row, int on) {
  return sensor_do_ioctl(row.node_path, row.power_request, &on);
}

int sensor_delay(int milliseconds) {
  // Computed wide so that no argument wraps into a valid interval: anything
  // from 1000 ms up, or below 0, is refused by nanosleep.
  timespec remaining{0, static_cast<long>(milliseconds) * 1000000L};
  // nanosleep writes the unslept time back into remaining, so a signal resumes the wait instead of
  // restarting it.
  while (nanosleep(&remaining, &remaining) < 0) {
    int error = errno;
    if (error == EINTR) continue;
    PrintLogError(kNanosleepFailed, __func__);
    return error;
  }
  return 0;
}

int sensor_close(int fd) {
  // Descriptor 0 is refused like a negative one, returning -1 without a close.
  if (fd <= 0) return -1;
  return close(fd);
}
