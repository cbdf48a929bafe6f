// fwlift: whole runs of the tool ("do" and "check") with the command line,
// the EXT_CSD register, the CID, the driver's answers and the firmware image
// all taken from the input. The target plays the eMMC and the SD/MMC misc
// driver: the tool's ioctl and open calls come here (the linker's --wrap).
// Invariants: a download request carries the whole image, and only an image
// the size rule accepts (a refused image never reaches a request); a "do"
// run past its checks ends with status 0 exactly when the download was
// accepted by the device; nothing but the three known requests is sent.
#include <fcntl.h>
#include <fuzzer/FuzzedDataProvider.h>
#include <linux/mmc/ioctl.h>
#include <stdarg.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "emmc/misc_sd.h"
#include "fuzz_check.h"
#include "fwlift.h"
#include "image_size.h"
#include "temporary_phone.h"

extern "C" int __real_open(const char* path, int flags, ...);
extern "C" int __real_ioctl(int fd, unsigned long request, ...);

namespace {

// What the devices answer in the current run, and what they saw.
struct Devices {
  std::vector<uint8_t> ext_csd;
  std::vector<uint8_t> cid;
  bool ext_csd_fails = false;
  bool cid_fails = false;
  bool download_fails = false;
  std::vector<uint8_t> image;  // the file's contents
  int downloads = 0;
  int ext_csd_reads = 0;
} devices;

int Fail(int error) {
  errno = error;
  return -1;
}

int ServeMmcCommand(mmc_ioc_cmd* command) {
  const size_t bytes = static_cast<size_t>(command->blksz) * command->blocks;
  auto* data = reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(command->data_ptr));
  if (command->opcode == kSendExtCsdOpcode && command->write_flag == 0) {
    ++devices.ext_csd_reads;
    FUZZ_CHECK(bytes == kExtCsdBytes, "EXT_CSD read of %zu bytes", bytes);
    if (devices.ext_csd_fails) return Fail(EIO);
    memcpy(data, devices.ext_csd.data(), bytes);
    return 0;
  }
  if (command->opcode == FFU_DOWNLOAD_OPCODE && command->write_flag != 0) {
    ++devices.downloads;
    const long long size = static_cast<long long>(devices.image.size());
    FUZZ_CHECK(classify_image_size(size) == ImageSize::kSendable, "an image of %lld bytes reached the device", size);
    FUZZ_CHECK(command->blksz == kMmcBlockBytes && bytes == devices.image.size(),
               "%zu bytes requested for an image of %lld", bytes, size);
    FUZZ_CHECK(memcmp(data, devices.image.data(), bytes) == 0, "the request does not carry the image");
    return devices.download_fails ? Fail(EIO) : 0;
  }
  FUZZ_CHECK(false, "unexpected MMC command %u (write %d)", command->opcode, command->write_flag);
  return -1;
}

}  // namespace

extern "C" int __wrap_open(const char* path, int flags, ...) {
  mode_t mode = 0;
  if ((flags & O_CREAT) != 0) {
    va_list args;
    va_start(args, flags);
    mode = static_cast<mode_t>(va_arg(args, int));
    va_end(args);
  }
  // The misc driver's node: any descriptor will do, the requests come here.
  if (strcmp(path, kMiscSdNode) == 0) return __real_open("/dev/null", O_RDONLY | O_CLOEXEC);
  return __real_open(path, flags, mode);
}

extern "C" int __wrap_ioctl(int fd, unsigned long request, ...) {
  va_list args;
  va_start(args, request);
  void* argument = va_arg(args, void*);
  va_end(args);
  (void)fd;
  if (request == MMC_IOC_CMD) return ServeMmcCommand(static_cast<mmc_ioc_cmd*>(argument));
  if (request == MISC_SD_GET_CID) {
    auto* cid_request = static_cast<MiscSdRequest*>(argument);
    FUZZ_CHECK(cid_request->byte_count == kCidBytes, "CID request for %u bytes", cid_request->byte_count);
    if (devices.cid_fails) return Fail(EIO);
    memcpy(reinterpret_cast<void*>(static_cast<uintptr_t>(cid_request->buffer)), devices.cid.data(), kCidBytes);
    return 0;
  }
  FUZZ_CHECK(false, "unexpected request %#lx", request);
  return -1;
}

namespace {

TemporaryPhone& Phone() {
  static TemporaryPhone phone;
  return phone;
}

// Image sizes around the rule's edges more often than anywhere else.
size_t ChosenImageSize(FuzzedDataProvider& input) {
  const size_t max = MMC_IOC_MAX_BYTES;
  switch (input.ConsumeIntegralInRange(0, 3)) {
    case 0:
      return input.ConsumeIntegralInRange<size_t>(0, 2 * max);
    case 1:
      return input.ConsumeIntegralInRange<size_t>(0, 4) * kMmcBlockBytes;
    case 2:
      // A block around the largest image, and a byte either side.
      return max + static_cast<size_t>(input.ConsumeIntegralInRange(-1, 1) * static_cast<int>(kMmcBlockBytes) +
                                       input.ConsumeIntegralInRange(-1, 1));
    default:
      return input.ConsumeIntegralInRange<size_t>(0, 2048);
  }
}

// A register as a device of the field gives it, with some of its bytes
// replaced, or any bytes at all: the checks before a download want a
// plausible device, which random bytes seldom are.
std::vector<uint8_t> Register(FuzzedDataProvider& input, std::vector<uint8_t> plausible) {
  if (input.ConsumeProbability<float>() < 0.2f) {
    std::vector<uint8_t> bytes = input.ConsumeBytes<uint8_t>(plausible.size());
    bytes.resize(plausible.size());
    return bytes;
  }
  for (int edits = input.ConsumeIntegralInRange(0, 4); edits > 0; --edits)
    plausible[input.ConsumeIntegralInRange<size_t>(0, plausible.size() - 1)] = input.ConsumeIntegral<uint8_t>();
  return plausible;
}

std::vector<uint8_t> PlausibleExtCsd() {
  std::vector<uint8_t> ext_csd(kExtCsdBytes, 0);
  ext_csd[192] = 8;  // EXT_CSD_REV: eMMC 5.1
  ext_csd[493] = 1;  // SUPPORTED_MODES: FFU
  ext_csd[492] = 1;  // FFU_FEATURES
  ext_csd[254] = 5;  // FIRMWARE_VERSION
  return ext_csd;
}

std::vector<uint8_t> PlausibleCid() {
  std::vector<uint8_t> cid(kCidBytes, 0);
  const uint8_t name[] = {'3', 'H', '6', 'C', 'A', 'B'};
  const int name_bytes[] = {0, 7, 6, 5, 4, 11};  // where the driver's words put them
  cid[3] = 0x15;  // MID
  for (int i = 0; i < 6; ++i) cid[static_cast<size_t>(name_bytes[i])] = name[i];
  cid[10] = 1;  // PRV
  return cid;
}

std::string HexWord(FuzzedDataProvider& input, uint8_t hint) {
  // Often the value the device will show, so that the checks are passed.
  if (input.ConsumeBool()) {
    char text[8];
    snprintf(text, sizeof text, "%x", hint);
    return text;
  }
  return input.ConsumeRandomLengthString(20);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  const std::string image_path = Phone().Path("image.bin");
  const std::string device_path = Phone().Path("mmcblk0");
  devices = Devices{};
  // First, so that the size rule is one mutation away from any run.
  const size_t image_size = ChosenImageSize(input);
  devices.ext_csd_fails = input.ConsumeProbability<float>() < 0.05f;
  devices.cid_fails = input.ConsumeProbability<float>() < 0.05f;
  devices.download_fails = input.ConsumeProbability<float>() < 0.1f;
  devices.cid = Register(input, PlausibleCid());
  devices.ext_csd = Register(input, PlausibleExtCsd());
  const bool check = input.ConsumeProbability<float>() < 0.1f;
  const int argc = check ? 3 : input.ConsumeIntegralInRange(3, 7);
  const std::string manf_id = HexWord(input, devices.cid[3]);
  const std::string new_revision = HexWord(input, static_cast<uint8_t>(devices.ext_csd[254] + 1));
  const std::string old_revision = HexWord(input, devices.ext_csd[254]);
  // The input's bytes, then zeros: written as a sparse file, since most of a
  // large image is the zeros.
  devices.image = input.ConsumeRemainingBytes<uint8_t>();
  if (devices.image.size() > image_size) devices.image.resize(image_size);
  Phone().Write(image_path, devices.image);
  FUZZ_CHECK(truncate(image_path.c_str(), static_cast<off_t>(image_size)) == 0, "cannot size the image");
  devices.image.resize(image_size);
  Phone().Write(device_path, {});

  std::string words[] = {"fwlift", check ? "check" : "do", check ? device_path : image_path, device_path,
                         manf_id, new_revision, old_revision};
  char* argv[8] = {};
  for (int i = 0; i < argc; ++i) argv[i] = words[i].data();
  const int status = fwlift_main(argc, argv, "fwlift_fuzz");

  FUZZ_CHECK(devices.downloads <= 1, "%d downloads in one run", devices.downloads);
  if (check) return 0;
  // A "do" run that read the register of an eMMC 5.0 or later and went on
  // to download: status 0 means the device took the image.
  if (devices.downloads == 1) {
    FUZZ_CHECK(status == (devices.download_fails ? 1 : 0), "status %d after a download (fails %d)", status,
               devices.download_fails);
  } else if (status == 0 && devices.ext_csd_reads == 1 && !devices.ext_csd_fails && devices.ext_csd[192] >= 7) {
    // Only the usage forms end with 0 here, and they read nothing.
    FUZZ_CHECK(false, "status 0 without a download");
  }
  return 0;
}
