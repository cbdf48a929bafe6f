#include "nvram_record.h"

#include <errno.h>
#include <math.h>
#include <string.h>
#include <unistd.h>

#include "messages.h"
#include "nvram/nvram_file_service.h"
#include "output.h"

namespace {

constexpr int kImageWords = 3;

// An open NVRAM file and how many bytes of it a routine may move.
struct OpenRecord {
  NvramFileId id;
  int bytes;
};

// Gets the file identity; false (after reporting) when it was not granted,
// with the descriptor left in id for the caller to return.
bool open_record(int lid, bool for_read, const char* routine, OpenRecord* record) {
  int rec_size = 0;
  int rec_num = 0;
  record->id = NVM_GetFileDesc(lid, &rec_size, &rec_num, for_read ? 1 : 0);
  if (record->id.iFileDesc < 0) {
    print_log_error(kMsgNvramOpen, routine, record->id.iFileDesc);
    return false;
  }
  record->bytes = calibration_image_bytes(rec_size, rec_num);
  return true;
}

// A transfer that moves fewer bytes than the record holds would leave a
// half-old, half-new image: it counts as failed, with EIO when the system
// gave no error. A record with less room than the image is refused the same
// way before anything is moved: part of a calibration stored, or read, would
// pass for the whole of it.
bool read_image(const OpenRecord& record, int32_t image[kImageWords]) {
  if (record.bytes < kCaliImageBytes) {
    errno = EIO;
    return false;
  }
  ssize_t n = read(record.id.iFileDesc, image, kCaliImageBytes);
  if (n == kCaliImageBytes) return true;
  if (n >= 0) errno = EIO;
  return false;
}

int write_image(const OpenRecord& record, const int32_t image[kImageWords]) {
  if (record.bytes < kCaliImageBytes) {
    errno = EIO;
    return -1;
  }
  ssize_t n = write(record.id.iFileDesc, image, kCaliImageBytes);
  if (n == kCaliImageBytes) return 0;
  if (n >= 0) errno = EIO;
  return -1;
}

int backup_and_sync() {
  bool backed_up = FileOp_BackupToBinRegion_All();
  sync();
  return backed_up ? 0 : 1;
}

}  // namespace

int32_t acc_count_from_value(float value) {
  float count = value * 65536.0f / kStandardGravity;
  if (isnan(count)) return 0;
  if (count >= 2147483647.0f) return INT32_MAX;
  if (count <= -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(lroundf(count));
}

float acc_value_from_count(int32_t count) {
  return static_cast<float>(count) * kStandardGravity * (1.0f / 65536.0f);
}

extern "C" int gsensor_read_nvram(HwmData* data) {
  OpenRecord record;
  if (!open_record(ACC_CALI_LID, true, "gsensor_read_nvram", &record)) return record.id.iFileDesc;
  int32_t image[kImageWords] = {};
  int result = 0;
  if (!read_image(record, image)) {
    int error = errno;
    data->x = data->y = data->z = 0;
    print_log_error(kMsgNvramRead, "gsensor_read_nvram", error, strerror(error));
    result = -1;
  } else {
    data->x = acc_value_from_count(image[0]);
    data->y = acc_value_from_count(image[1]);
    data->z = acc_value_from_count(image[2]);
    print_log_debug(kMsgAccNvramRead, data->x, data->y, data->z, image[0], image[1], image[2]);
  }
  NVM_CloseFileDesc(record.id);
  return result;
}

extern "C" int gsensor_write_nvram(HwmData* data) {
  OpenRecord record;
  if (!open_record(ACC_CALI_LID, false, "gsensor_write_nvram", &record))
    return record.id.iFileDesc;
  int32_t image[kImageWords] = {acc_count_from_value(data->x), acc_count_from_value(data->y),
                                acc_count_from_value(data->z)};
  print_log_debug(kMsgAccNvramWrite, data->x, data->y, data->z, image[0], image[1], image[2]);
  int written = write_image(record, image);
  if (written < 0) {
    int error = errno;
    print_log_error(kMsgNvramWrite, "gsensor_write_nvram", error, strerror(error));
  }
  NVM_CloseFileDesc(record.id);
  int backup = backup_and_sync();
  return written < 0 ? written : backup;
}

int read_nvram(HwmData* data) {
  OpenRecord record;
  if (!open_record(PROX_CALI_LID, true, "read_nvram", &record)) return record.id.iFileDesc;
  int32_t image[kImageWords] = {};
  int result = 0;
  if (!read_image(record, image)) {
    int error = errno;
    for (int32_t& slot : data->slot) slot = 0;
    print_log_error(kMsgNvramRead, "read_nvram", error, strerror(error));
    result = -1;
  } else {
    log_debug(kMsgProxNvramRead, image[0], image[1], image[2]);
    data->offset_ct = image[0];
    data->offset_3cm = image[1];
    data->offset_5cm = image[2];
  }
  NVM_CloseFileDesc(record.id);
  return result;
}

int write_nvram(HwmData* data) {
  OpenRecord record;
  if (!open_record(PROX_CALI_LID, false, "write_nvram", &record)) return record.id.iFileDesc;
  int32_t image[kImageWords] = {data->offset_ct, data->offset_3cm, data->offset_5cm};
  int written = write_image(record, image);
  if (written < 0) {
    int error = errno;
    print_log_error(kMsgNvramWrite, "write_nvram", error, strerror(error));
    NVM_CloseFileDesc(record.id);
    return written;
  }
  NVM_CloseFileDesc(record.id);
  return backup_and_sync();
}
