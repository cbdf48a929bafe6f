#pragma once
// The SD/MMC misc driver ("/dev/misc-sd") CID request, and the eMMC request
// numbers the tool and the simulated eMMC share. The MMC command record is
// the kernel's own (linux/mmc/ioctl.h).
#include <linux/mmc/ioctl.h>
#include <sys/ioctl.h>

#include <cstddef>
#include <cstdint>

inline constexpr char kMiscSdNode[] = "/dev/misc-sd";
inline constexpr unsigned long MISC_SD_GET_CID = 4;
inline constexpr uint32_t kMiscSdOpGetCid = 4;
inline constexpr int kCidBytes = 16;
inline constexpr int kExtCsdBytes = 512;
inline constexpr uint32_t kSendExtCsdOpcode = 8;
inline constexpr uint32_t FFU_DOWNLOAD_OPCODE = 302;
inline constexpr uint32_t kMmcDataCommandFlags = 0x35;  // R1 data command
inline constexpr uint32_t kMmcBlockBytes = 512;

struct MiscSdRequest {
  uint32_t operation;     // kMiscSdOpGetCid
  uint32_t reserved0[3];
  uint32_t byte_count;    // kCidBytes
  uint32_t reserved1;
  uint64_t buffer;        // address of the CID buffer
  uint8_t reserved2[80];
};
static_assert(sizeof(MiscSdRequest) == 112);
static_assert(offsetof(MiscSdRequest, byte_count) == 16 && offsetof(MiscSdRequest, buffer) == 24);

static_assert(MMC_IOC_CMD == 0xC048B300);
static_assert(sizeof(mmc_ioc_cmd) == 72 && offsetof(mmc_ioc_cmd, data_ptr) == 64);
