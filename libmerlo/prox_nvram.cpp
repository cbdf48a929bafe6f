// The proximity calibration record in NVRAM: three words, the crosstalk
// value, the 3 cm value and the threshold.
#include <errno.h>
#include <string.h>
#include <unistd.h>

#include "output.h"
#include "merlo/merlo.h"
#include "messages.h"
#include "nvram/nvram_file_service.h"

using namespace merlo_text;

namespace {

constexpr int kForWriting = 0;  // is_read of NVM_GetFileDesc
constexpr int kForReading = 1;

// A record with less room than the image fails with EIO before anything
// moves: part of a calibration would pass for the whole of it.
bool HoldsImage(int rec_size, int rec_num) {
  if (calibration_image_bytes(rec_size, rec_num) == kCaliImageBytes) return true;
  errno = EIO;
  return false;
}

}  // namespace

extern "C" {

int write_nvram(HwmData* record) {
  if (record == nullptr) return -22;
  int rec_size = 0;
  int rec_num = 0;
  NvramFileId file = NVM_GetFileDesc(PROX_CALI_LID, &rec_size, &rec_num, kForWriting);
  if (file.iFileDesc < 0) {
    merlo_output::LogError(kNvramOpen, file.iFileDesc);
    return file.iFileDesc;
  }
  int32_t image[kCaliImageBytes / sizeof(int32_t)] = {record->offset_ct, record->offset_3cm,
                                                      record->offset_5cm};
  ssize_t written = HoldsImage(rec_size, rec_num) ? write(file.iFileDesc, image, sizeof image) : -1;
  if (written < 0) {
    merlo_output::LogError(kNvramWrite, errno, strerror(errno));
    NVM_CloseFileDesc(file);
    return static_cast<int>(written);
  }
  NVM_CloseFileDesc(file);
  bool backed_up = FileOp_BackupToBinRegion_All();
  sync();
  return backed_up ? 0 : 1;
}

int read_nvram(HwmData* record) {
  if (record == nullptr) return -22;
  int rec_size = 0;
  int rec_num = 0;
  NvramFileId file = NVM_GetFileDesc(PROX_CALI_LID, &rec_size, &rec_num, kForReading);
  if (file.iFileDesc < 0) {
    merlo_output::LogError(kNvramOpen, file.iFileDesc);
    return file.iFileDesc;
  }
  int32_t image[kCaliImageBytes / sizeof(int32_t)] = {};
  if (!HoldsImage(rec_size, rec_num) || read(file.iFileDesc, image, sizeof image) < 0) {
    *record = HwmData{};
    merlo_output::LogError(kNvramReadError, errno, strerror(errno));
  } else {
    merlo_output::LogDebug(kNvramRead, image[0], image[1], image[2]);
    record->offset_ct = image[0];
    record->offset_3cm = image[1];
    record->offset_5cm = image[2];
  }
  NVM_CloseFileDesc(file);
  return 0;
}

}  // extern "C"
