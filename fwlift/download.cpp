#include "download.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "fw_tables.h"
#include "fwlift_texts.h"
#include "image_size.h"
#include "report.h"

namespace {

uint8_t g_image[kImageBufferBytes];

const char* choose_image(const FwliftState& state, const char* image_path) {
  if (state.default_upgrade) {
    if (const DefaultUpgrade* upgrade = find_default_upgrade(state.product_name)) {
      return upgrade->image_path;
    }
  }
  return image_path;
}

// Only a whole image is ever sent: a cut one can leave the flash unusable.
bool image_is_sendable(const char* path, long long size) {
  switch (classify_image_size(size)) {
    case ImageSize::kSendable:
      return true;
    case ImageSize::kEmpty:
      complain(kImageEmpty, path);
      return false;
    case ImageSize::kTooLarge:
      show_line(kEnlargeBuffer);
      complain(kImageTooLarge, path, size, kImageBufferBytes);
      return false;
    case ImageSize::kNotWholeBlocks:
      complain(kImageNotWholeBlocks, path, size, static_cast<int>(kMmcBlockBytes));
      return false;
  }
  return false;
}

// Reads up to `count` bytes, going on after short reads; -1 on a read error.
long long read_image(int fd, long long count) {
  long long total = 0;
  while (total < count) {
    ssize_t n = read(fd, g_image + total, static_cast<size_t>(count - total));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    total += n;
  }
  return total;
}

int send_image(int device_fd, long long bytes) {
  mmc_ioc_cmd command{};
  command.write_flag = 1;
  command.opcode = FFU_DOWNLOAD_OPCODE;
  command.arg = 0;
  command.flags = kMmcDataCommandFlags;
  command.blksz = kMmcBlockBytes;
  command.blocks = static_cast<unsigned>(bytes / kMmcBlockBytes);
  mmc_ioc_cmd_set_data(command, g_image);
  return ioctl(device_fd, MMC_IOC_CMD, &command);
}

// Everything after the image is chosen; the caller closes both descriptors.
bool load_and_send(int device_fd, int image_fd, const char* path) {
  memset(g_image, 0, sizeof g_image);
  off_t size = lseek(image_fd, 0, SEEK_END);
  if (size < 0) {
    perror(kPerrorSeek);
    note(ANDROID_LOG_ERROR, kDownloadFailed, kLabelFfu);
    return false;
  }
  show(kFwSize, static_cast<long long>(size), kImageBufferBytes);
  if (!image_is_sendable(path, size)) {
    note(ANDROID_LOG_ERROR, kDownloadFailed, kLabelFfu);
    return false;
  }
  memset(g_image, 0, sizeof g_image);
  long long n = lseek(image_fd, 0, SEEK_SET) == 0 ? read_image(image_fd, size) : -1;
  if (n < 0) {
    note(ANDROID_LOG_ERROR, kDownloadFailed, kLabelFfu);
    return false;
  }
  if (n != size) {
    complain(kImageShortRead, path, n, static_cast<long long>(size));
    note(ANDROID_LOG_ERROR, kDownloadFailed, kLabelFfu);
    return false;
  }
  if (send_image(device_fd, n) != 0) {
    perror(kPerrorDownload);
    note(ANDROID_LOG_ERROR, kDownloadFailed, kLabelFfu);
    return false;
  }
  show(kRemaining, static_cast<int>(size - n));
  note(ANDROID_LOG_INFO, kDownloadSuccess, kLabelFfu);
  return true;
}

}  // namespace

StepResult download_firmware(const FwliftState& state, const char* image_path, const char* device) {
  int device_fd = open(device, O_RDWR);
  if (device_fd < 0) {
    perror(kPerrorOpenDevice);
    note(ANDROID_LOG_ERROR, kLogOpenDevice, kLabelFfu);
    return end_run(1);
  }
  const char* path = choose_image(state, image_path);
  note(ANDROID_LOG_INFO, kImagePath, kLabelFfu, path);
  show(kImagePath, kLabelFfu, path);
  int image_fd = open(path, O_RDONLY);
  if (image_fd < 0) {
    perror(kPerrorOpenImage);
    note(ANDROID_LOG_ERROR, kLogOpenImage, kLabelFfu);
    close(device_fd);
    return end_run(1);
  }
  bool sent = load_and_send(device_fd, image_fd, path);
  close(image_fd);
  close(device_fd);
  return end_run(sent ? 0 : 1);
}
