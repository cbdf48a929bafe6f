#include <android/log.h>
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "libtarvo/tarvo.h"
#include "messages.h"
#include "nvram/nvram_file_service.h"
#include "output.h"
#include "sensors/proximity_files.h"

using namespace tarvo_text;
using tarvo_output::Print;
using tarvo_output::PrintLogDebug;
using tarvo_output::PrintLogError;
using tarvo_output::LogDebug;

namespace {

constexpr int kThreeCentimetreMode = 3;
// 3 cm value minus crosstalk must exceed this. Deliberately 1, not libmerlo's
// 80, and no upper limit on the crosstalk: the two libraries differ here.
constexpr int kMinimumDifference = 1;

uint16_t offset_3cm;
uint16_t offset_ct;
uint16_t delta;

bool Exists(const char* path) { return access(path, F_OK) == 0; }

// A record with less room than the image fails with EIO before anything
// moves: part of a calibration would pass for the whole of it.
bool HoldsImage(int rec_size, int rec_num) {
  if (calibration_image_bytes(rec_size, rec_num) == kCaliImageBytes) return true;
  errno = EIO;
  return false;
}

int SaveThreeCentimetre(unsigned short value) {
  offset_3cm = value;
  if (Exists(calibration_file::kDelta)) {
    remove(calibration_file::kDelta);
    LogDebug(kDeltaDeleted);
  } else {
    LogDebug(kDeltaMissing);
  }
  FILE* file = fopen(calibration_file::k3cm, calibration_file::kCreateMode);
  if (file == nullptr) {
    PrintLogDebug(kCreate3cmFailed);
    return -1;
  }
  if (!calibration_file::WriteNumber(file, offset_3cm)) {
    fclose(file);
    Print(kSave3cmFailedShown);
    LogDebug(kSave3cmFailedLogged);
    return -1;
  }
  LogDebug(kSave3cmSuccess);
  fclose(file);
  PrintLogDebug(k3cmResult, offset_3cm);
  return 0;
}

int SaveCrosstalk(unsigned short value) {
  offset_ct = value;
  if (!Exists(calibration_file::k3cm)) {
    PrintLogDebug(kWrongOrder);
    return -1;
  }
  LogDebug(k3cmExists);
  FILE* file = fopen(calibration_file::k3cm, calibration_file::kReadMode);
  if (file == nullptr) {
    PrintLogDebug(kRead3cmFailed);
    return -1;
  }
  short parsed = 0;
  if (fscanf(file, calibration_file::kReadFormat, &parsed) == 1)
    offset_3cm = static_cast<uint16_t>(parsed);
  fclose(file);
  LogDebug(k3cmRead, offset_3cm);
  // Deliberate: the 3 cm file is consumed before the check below, so a
  // refused crosstalk needs a new three-centimetre step.
  remove(calibration_file::k3cm);

  if (static_cast<int>(offset_3cm) - static_cast<int>(offset_ct) <= kMinimumDifference) {
    PrintLogDebug(kDifferenceTooSmall);
    return -1;
  }
  LogDebug(kOffsetCt, offset_ct);
  HwmData record{};
  record.offset_ct = offset_ct;
  record.offset_3cm = offset_3cm;
  // Deliberate: the 5 cm slot holds the crosstalk value. This library
  // derives no 5 cm threshold, and what reads the record takes the crosstalk
  // from that slot; do not "correct" it to a threshold.
  record.offset_5cm = offset_ct;
  int rc = write_nvram(&record);
  if (rc < 0) {
    PrintLogDebug(kNvramWriteFailed, rc);
    return rc;
  }
  delta = static_cast<uint16_t>(offset_3cm - offset_ct);
  LogDebug(kDelta, delta);
  file = fopen(calibration_file::kDelta, calibration_file::kCreateMode);
  if (file == nullptr) {
    PrintLogDebug(kCreateDeltaFailed);
    return -1;
  }
  if (!calibration_file::WriteNumber(file, delta)) {
    PrintLogDebug(kSaveDeltaFailed);
    fclose(file);
    return -1;
  }
  LogDebug(kSaveDeltaSuccess);
  fclose(file);
  PrintLogDebug(kCtResult, offset_ct);
  return 0;
}

}  // namespace

int Ps_save_to_nvram(unsigned short value, char kind, int mode) {
  if (kind != 'p') return 0;
  return mode == kThreeCentimetreMode ? SaveThreeCentimetre(value) : SaveCrosstalk(value);
}

int write_nvram(HwmData* record) {
  if (record == nullptr) {
    PrintLogError(kArgumentNull, __func__);
    return -2;
  }
  int rec_size = 0;
  int rec_num = 0;
  NvramFileId file = NVM_GetFileDesc(PROX_CALI_LID, &rec_size, &rec_num, 0);
  if (file.iFileDesc < 0) {
    PrintLogError(kNvramOpen, __func__, file.iFileDesc);
    return file.iFileDesc;
  }
  int32_t image[3] = {record->offset_ct, record->offset_3cm, record->offset_5cm};
  ssize_t written = HoldsImage(rec_size, rec_num) ? write(file.iFileDesc, image, sizeof image) : -1;
  if (written < 0) {
    int error = errno;
    PrintLogError(kNvramWrite, __func__, error, strerror(error));
    NVM_CloseFileDesc(file);
    return static_cast<int>(written);
  }
  NVM_CloseFileDesc(file);
  bool backed_up = FileOp_BackupToBinRegion_All();
  sync();
  return backed_up ? 0 : 1;
}

int read_nvram(HwmData* record) {
  if (record == nullptr) {
    PrintLogError(kArgumentNull, __func__);
    return -2;
  }
  int rec_size = 0;
  int rec_num = 0;
  NvramFileId file = NVM_GetFileDesc(PROX_CALI_LID, &rec_size, &rec_num, 1);
  if (file.iFileDesc < 0) {
    PrintLogError(kNvramOpen, __func__, file.iFileDesc);
    return file.iFileDesc;
  }
  int32_t image[3] = {};
  // Deliberate: a failed read clears the record and still returns 0.
  if (!HoldsImage(rec_size, rec_num) || read(file.iFileDesc, image, sizeof image) < 0) {
    int error = errno;
    *record = HwmData{};
    PrintLogError(kNvramRead, __func__, error, strerror(error));
  } else {
    LogDebug(kNvramReadValues, image[0], image[1], image[2]);
    record->offset_ct = image[0];
    record->offset_3cm = image[1];
    record->offset_5cm = image[2];
  }
  NVM_CloseFileDesc(file);
  return 0;
}
