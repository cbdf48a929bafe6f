#include "proximity_calibration.h"

#include <cutils/properties.h>
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "calibration_properties.h"
#include "calibration_values.h"
#include "device.h"
#include "messages.h"
#include "nvram_record.h"
#include "output.h"
#include "result.h"
#include "sampling.h"
#include "sensors/proximity_files.h"
#include "sensors/sensor_hw_library.h"
#include "settings.h"
#include "statistics.h"

uint16_t offset_ct = 0;
uint16_t offset_3cm = 0;
uint16_t offset_5cm = 0;
uint16_t delta = 0;

namespace {

constexpr int kCrosstalkStep = 0;
constexpr int kStateReadIntervalMs = 100;
// Room for any number the crosstalk file can sensibly hold.
constexpr int kCtTextBytes = 32;

// Removes `path` when it exists, noting which case it was.
void remove_if_present(const char* path, const char* removed, const char* missing) {
  if (access(path, F_OK) == 0) {
    remove(path);
    log_debug("%s", removed);
  } else {
    log_debug("%s", missing);
  }
}

// One temporary file: create, write, close. False after showing the
// failure line.
struct NumberFile {
  const char* path;
  const char* create_failed;
  const char* write_failed;
  const char* write_failed_log;  // null: the log gets the shown text
  const char* written;           // noted after a good write
};

bool save_number(const NumberFile& file, int value) {
  FILE* stream = fopen(file.path, calibration_file::kCreateMode);
  if (stream == nullptr) {
    print_line_log_debug(file.create_failed);
    return false;
  }
  if (!calibration_file::WriteNumber(stream, value)) {
    fclose(stream);
    print_line_log_debug(file.write_failed, file.write_failed_log);
    return false;
  }
  log_debug("%s", file.written);
  fclose(stream);
  return true;
}

constexpr NumberFile kCtFile = {calibration_file::kCt, kMsgCreateCtFileFail,
                                kMsgSaveCtFileFail, kMsgSaveCtFileFailLog, kMsgSaveCtFileDone};
constexpr NumberFile kOffsetFile = {calibration_file::kOffset, kMsgCreateOffsetFileFail,
                                    kMsgSaveOffsetFileFail, kMsgSaveOffsetFileFailLog,
                                    kMsgSaveOffsetFileDone};
constexpr NumberFile k3cmFile = {calibration_file::k3cm, kMsgCreate3cmFileFail,
                                 kMsgSave3cmFileFail, kMsgSave3cmFileFailLog, kMsgSave3cmFileDone};
// A 5 cm file that cannot be created is announced with the crosstalk file's
// text; stations know it by that line.
constexpr NumberFile k5cmFile = {calibration_file::k5cm, kMsgCreateCtFileFail,
                                 kMsgSave5cmFileFail, kMsgSave5cmFileFailLog, kMsgSave5cmFileDone};
constexpr NumberFile kDeltaFile = {calibration_file::kDelta, kMsgCreateDeltaFileFail,
                                   kMsgSaveDeltaFileFail, nullptr, kMsgSaveDeltaFileDone};

int save_crosstalk_step(uint16_t value) {
  offset_ct = value;
  remove_if_present(calibration_file::kDelta, kMsgDeltaFileRemoved, kMsgDeltaFileMissing);
  remove_if_present(calibration_file::kCt, kMsgCtFileRemoved, kMsgCtFileMissing);
  remove_if_present(calibration_file::kOffset, kMsgOffsetFileRemoved, kMsgOffsetFileMissing);
  if (!save_number(kCtFile, offset_ct)) return -1;
  log_debug(kMsgCtValue, offset_ct);
  if (!save_number(kOffsetFile, static_cast<int32_t>(ps_offset))) return -1;
  log_debug(kMsgOffsetValue, static_cast<int32_t>(ps_offset));
  // The crosstalk is taken up by the files themselves: the step vouches for
  // its own property.
  property_set(kProxCtCalibrateProperty, "1");
  calibration_get_result('p');
  return 0;
}

// Reads the crosstalk step's value. A file without a number fails like an
// unreadable one: a crosstalk of 0 would be a calibration nobody measured.
bool read_crosstalk_file() {
  FILE* stream = fopen(calibration_file::kCt, calibration_file::kReadMode);
  if (stream == nullptr) {
    print_line_log_debug(kMsgReadCtFileFail);
    return false;
  }
  // The number may follow blank lines, as in any scan that skips white space.
  char text[kCtTextBytes] = {};
  bool parsed = fread(text, 1, sizeof text - 1, stream) > 0 && parse_ct_text(text, &offset_ct);
  fclose(stream);
  if (!parsed) {
    print_line_log_debug(kMsgReadCtFileFail);
    return false;
  }
  log_debug(kMsgCtFileValue, offset_ct);
  return true;
}

int save_three_centimetre_step(uint16_t value) {
  offset_3cm = value;
  // Deliberate: an older 3 cm file goes before the order check, so a refused
  // step has removed it all the same.
  remove_if_present(calibration_file::k3cm, kMsg3cmFileRemoved, kMsg3cmFileMissing);
  if (access(calibration_file::kCt, F_OK) != 0) {
    print_line_log_debug(kMsgWrongOrder);
    return -1;
  }
  log_debug(kMsgCtFilePresent);
  if (!save_number(k3cmFile, offset_3cm)) return -1;
  if (!read_crosstalk_file()) return -1;
  offset_5cm = prox_5cm_threshold(offset_ct, offset_3cm);
  if (!save_number(k5cmFile, offset_5cm)) return -1;
  log_debug(kMsgOffsetCt, offset_ct);

  HwmData record{};
  record.offset_ct = offset_ct;
  record.offset_3cm = offset_3cm;
  record.offset_5cm = offset_5cm;
  int written = write_nvram(&record);
  // A failed backup (1) still leaves the record written.
  if (written < 0) {
    print_log_debug(kMsgFailConfigWrite, written);
    return written;
  }
  delta = prox_delta(offset_ct, offset_3cm);
  log_debug(kMsgDelta, delta);
  if (!save_number(kDeltaFile, delta)) return -1;
  return 0;
}

}  // namespace

int Ps_save_to_nvram(uint16_t value, char type, int mode) {
  if (type != 'p') return 0;
  if (mode == kCrosstalkStep) return save_crosstalk_step(value);
  return save_three_centimetre_step(value);
}

int set_to_driver() {
  // Deliberate: a failed clear is reported (with an "alsps_close" line for a
  // descriptor never opened) and counts as success, so the step still reaches
  // its result poll; a refused threshold below counts as success too.
  if (clear_psensor_calibration() < 0) {
    print_log_error(kMsgClearCaliFail, "set_to_driver");
    print_log_error(kMsgCloseInvalid, "alsps_close", "alsps_close", -1);
    return 0;
  }
  int fd = alsps_open();
  if (fd < 0) {
    print_log_error(kMsgOpenAlsPsFail, "set_to_driver", strerror(errno));
    return -1;
  }
  HwmData threshold{};
  threshold.offset_3cm = offset_3cm;
  threshold.offset_5cm = offset_5cm;
  if (alsps_set_threshold(fd, &threshold) < 0) print_log_error(kMsgSetThresholdFail, "set_to_driver");
  close(fd);
  return 0;
}

int calibrate_proximity() {
  property_set(kProxCtCalibrateProperty, "0");
  property_set(kProx3cmCalibrateProperty, "0");
  int result = Get_data('p');
  if (result != 0) {
    print_log_debug(kMsgFailReadData, 'p', result);
    return result;
  }
  variance(prox_samples);
  if (prox_cali_mode == kCrosstalkStep)
    measure_data('p', 0, 1, kStateReadIntervalMs);  // only for ps_offset
  result = Ps_save_to_nvram(raw_data_avg, 'p', prox_cali_mode);
  if (result != 0) {
    print_line_log_debug(kMsgFailSaveToNv);
    return result;
  }
  if (prox_cali_mode == kCrosstalkStep) return 0;
  result = set_to_driver();
  if (result != 0) {
    print_line_log_debug(kMsgFailSendToDriver);
    return result;
  }
  calibration_get_result('p');
  return 0;
}
