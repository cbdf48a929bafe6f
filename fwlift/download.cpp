/*
 * Opens the eMMC device and chooses the image: a table entry for the product name when
 * default_upgrade is set, else the given path. It then checks the image size, reads the whole file
 * into one static buffer and sends it as a single multi-block FFU download command. Every path
 * ends the run, with end_run(0) only when the full image was read and the ioctl succeeded.
 */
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

// One static buffer bounds the largest image; read_image fills it and send_image hands it to the
// driver.
uint8_t g_image[kImageBufferBytes];

// The same product-name lookup as check_current_fw, so the revision checked and the image sent
// come from one table entry.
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
      print_stderr(kImageEmpty, path);
      return false;
    case ImageSize::kTooLarge:
      print_line(kEnlargeBuffer);
      print_stderr(kImageTooLarge, path, size, kImageBufferBytes);
      return false;
    case ImageSize::kNotWholeBlocks:
      print_stderr(kImageNotWholeBlocks, path, size, static_cast<int>(kMmcBlockBytes));
      return false;
  }
  // Reached only for a value outside the enum, which is refused.
  return false;
}

// Reads up to `count` bytes, going on after short reads; -1 on a read error.
long long read_image(int fd, long long count) {
  long long total = 0;
  while (total < count) {
    ssize_t n = read(fd, g_image + total, static_cast<size_t>(count - total));
    // EINTR retries without advancing. A zero read means end of file, so a file shorter than count
    // returns fewer bytes, which load_and_send reports as a short read.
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
  // Exact division, because sizes that are not whole blocks were refused; with 512-byte blocks,
  // 1048576 bytes make 2048 blocks.
  command.blocks = static_cast<unsigned>(bytes / kMmcBlockBytes);
  mmc_ioc_cmd_set_data(command, g_image);
  return ioctl(device_fd, MMC_IOC_CMD, &command);
}

// Everything after the image is chosen; the caller closes both descriptors.
bool load_and_send(int device_fd, int image_fd, const char* path) {
  memset(g_image, 0, sizeof g_image);
  // The size comes from seeking to the end, which leaves the offset there. The rewind below is
  // needed before reading, and a failed rewind is treated like a read error.
  off_t size = lseek(image_fd, 0, SEEK_END);
  if (size < 0) {
    perror(kPerrorSeek);
    log_error(kDownloadFailed, kLabelFfu);
    return false;
  }
  print(kFwSize, static_cast<long long>(size), kImageBufferBytes);
  if (!image_is_sendable(path, size)) {
    log_error(kDownloadFailed, kLabelFfu);
    return false;
  }
  memset(g_image, 0, sizeof g_image);
  long long n = lseek(image_fd, 0, SEEK_SET) == 0 ? read_image(image_fd, size) : -1;
  if (n < 0) {
    log_error(kDownloadFailed, kLabelFfu);
    return false;
  }
  // A file that shrank after the size was taken is caught here, so a cut image is never sent.
  if (n != size) {
    print_stderr(kImageShortRead, path, n, static_cast<long long>(size));
    log_error(kDownloadFailed, kLabelFfu);
    return false;
  }
  if (send_image(device_fd, n) != 0) {
    perror(kPerrorDownload);
    log_error(kDownloadFailed, kLabelFfu);
    return false;
  }
  print(kRemaining, static_cast<int>(size - n));
  log_info(kDownloadSuccess, kLabelFfu);
  return true;
}

}  // namespace

StepResult download_firmware(const FwliftState& state, const char* image_path, const char* device) {
  int device_fd = open(device, O_RDWR);
  if (device_fd < 0) {
    perror(kPerrorOpenDevice);
    log_error(kLogOpenDevice, kLabelFfu);
    return end_run(1);
  }
  const char* path = choose_image(state, image_path);
  log_info(kImagePath, kLabelFfu, path);
  print(kImagePath, kLabelFfu, path);
  // The device is already open, so each later failure must close it too.
  int image_fd = open(path, O_RDONLY);
  if (image_fd < 0) {
    perror(kPerrorOpenImage);
    log_error(kLogOpenImage, kLabelFfu);
    close(device_fd);
    return end_run(1);
  }
  // Both descriptors are closed whatever load_and_send returns.
  bool sent = load_and_send(device_fd, image_fd, path);
  close(image_fd);
  close(device_fd);
  return end_run(sent ? 0 : 1);
}
