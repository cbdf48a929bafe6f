#pragma once
// Fields of the eMMC EXT_CSD register the tool reads, by JEDEC byte index.
#include <cstdint>

inline constexpr int EXT_CSD_REV = 192;
inline constexpr int SUPPORTED_MODES = 493;
inline constexpr int FFU_FEATURES = 492;
inline constexpr int kFfuArgFirst = 487;        // 487..490, least significant first
inline constexpr int kFirmwareVersionFirst = 254;  // 254..261, little-endian
inline constexpr int FFU_STATUS = 26;
inline constexpr uint8_t kFirstEmmc50Revision = 7;
inline constexpr uint8_t kFfuSupportedBit = 0x01;

bool is_emmc50_or_later(const uint8_t* ext_csd);
bool ffu_supported(const uint8_t* ext_csd);
// FIRMWARE_VERSION of a device that supports FFU, otherwise 0.
uint64_t current_fw_revision(const uint8_t* ext_csd);
