// /dev/block/mmcblk0: the eMMC. Its one request is the kernel's MMC_IOC_CMD
// with the kernel's own command record (linux/mmc/ioctl.h): an EXT_CSD read
// or a firmware download.
#include <errno.h>
#include <linux/mmc/ioctl.h>
#include <stdio.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/stat.h>

#include <cstddef>

#include "driver_state.h"
#include "nodes.h"
#include "register_layouts.h"
#include "state/state_dir.h"
#include "state/state_files.h"

namespace sim {
namespace {

// ServeCommand matches these against the record's opcode, together with its direction and size.
constexpr uint32_t kSendExtCsd = 8;
constexpr uint32_t kFirmwareDownload = 302;

// Builds the register in a zeroed local copy and copies it out in one step, so every byte not set
// here reads 0. Single-byte fields keep only the low 8 bits of their value: an ext_csd_rev of 264
// reads as 8. The multi-byte fields are copied in host byte order.
void ReadExtCsd(Call& call, Payload command) {
  Payload data = command.Follow(offsetof(mmc_ioc_cmd, data_ptr), kExtCsdBytes);
  uint8_t ext[kExtCsdBytes] = {};
  ext[kExtCsdRevisionAt] = static_cast<uint8_t>(call.state.GetInt("emmc.ext_csd_rev"));
  ext[kSupportedModesAt] = static_cast<uint8_t>(call.state.GetInt("emmc.supported_modes"));
  ext[kFfuFeaturesAt] = static_cast<uint8_t>(call.state.GetInt("emmc.ffu_features"));
  ext[kFfuStatusAt] = static_cast<uint8_t>(call.state.GetInt("emmc.ffu_status"));
  uint32_t ffu_argument = static_cast<uint32_t>(call.state.GetInt("emmc.ffu_arg"));
  memcpy(ext + kFfuArgumentAt, &ffu_argument, sizeof ffu_argument);
  uint64_t revision = static_cast<uint64_t>(call.state.GetInt("emmc.fw_rev"));
  memcpy(ext + kFirmwareVersionAt, &revision, sizeof revision);
  memcpy(data.bytes(), ext, sizeof ext);
  call.trace.out = "ext_csd";
}

// Both refusals come before any state change: an oversized transfer is EINVAL, and a nonzero
// "emmc.download_errno" fails with that errno, leaving the counters untouched.
void DownloadFirmware(Call& call, Payload command, uint64_t bytes) {
  if (bytes > MMC_IOC_MAX_BYTES) throw Fault{EINVAL};
  if (int refusal = static_cast<int>(call.state.GetInt("emmc.download_errno"))) throw Fault{refusal};
  std::string image;
  // A zero-byte download reads no buffer, yet it is still counted and kept as an empty file.
  if (bytes > 0) {
    Payload data = command.Follow(offsetof(mmc_ioc_cmd, data_ptr), bytes);
    image.assign(reinterpret_cast<const char*>(data.bytes()), bytes);
  }
  // Numbered from the stored count, so after two downloads the next image is image-3.bin.
  int64_t number = call.state.GetInt("emmc.images") + 1;
  call.state.SetInt("emmc.images", number);
  call.state.SetInt("emmc.last_image_bytes", static_cast<int64_t>(bytes));
  std::string path = call.state_dir + "/" + kEmmcImagesDir + "/image-" + std::to_string(number) + ".bin";
  std::string error;
  // A failed file write is only noted: the counters and last_image are still set and the download
  // succeeds.
  if (!WriteWholeFile(path, image, &error)) call.faults.push_back("eMMC image not kept: " + error);
  call.state.Set("emmc.last_image", path);
  // With install_revision set, the next EXT_CSD read reports the new firmware revision.
  if (!call.state.Get("emmc.install_revision").empty())
    call.state.Set("emmc.fw_rev", call.state.Get("emmc.install_revision"));
  call.trace.out = "image bytes=" + std::to_string(bytes);
}

// The trace input is filled before the checks, so a refused command still shows what it asked. The
// size is multiplied in 64 bits; a read needs the product to be 512, e.g. blksz=512 blocks=1.
void ServeCommand(Call& call) {
  Payload command = call.argument.Follow(0, sizeof(mmc_ioc_cmd));
  mmc_ioc_cmd cmd;
  memcpy(&cmd, command.bytes(), sizeof cmd);
  char in[160];
  snprintf(in, sizeof in, "write_flag=%d opcode=%u arg=%u flags=0x%x blksz=%u blocks=%u", cmd.write_flag,
           cmd.opcode, cmd.arg, cmd.flags, cmd.blksz, cmd.blocks);
  call.trace.in = in;
  uint64_t bytes = static_cast<uint64_t>(cmd.blksz) * cmd.blocks;
  if (!cmd.write_flag && cmd.opcode == kSendExtCsd && bytes == kExtCsdBytes) ReadExtCsd(call, command);
  else if (cmd.write_flag && cmd.opcode == kFirmwareDownload) DownloadFirmware(call, command, bytes);
  else throw Fault{EINVAL};
}

// Keyed by the kernel's own MMC_IOC_CMD number, not an IoctlNumber encoding.
constexpr Request kRequests[] = {{static_cast<uint32_t>(MMC_IOC_CMD), "MMC_IOC_CMD", ServeCommand}};

// download_errno, install_revision and the image counters have no default, so they read 0 or ""
// until set.
constexpr StateDefault kDefaults[] = {
    {"emmc.ext_csd_rev", "8"}, {"emmc.supported_modes", "1"}, {"emmc.ffu_features", "1"},
    {"emmc.ffu_arg", "0"},     {"emmc.fw_rev", "5"},          {"emmc.ffu_status", "0"},
};

}  // namespace

constinit const NodeDriver kEmmcNode = {
    "/dev/block/mmcblk0",
    "P: /devices/platform/mmc0/block/mmcblk0\nN: block/mmcblk0\nE: SUBSYSTEM=block\nE: DEVTYPE=disk\nA: dev=179:0\n",
    kRequests, kDefaults};

}  // namespace sim
