#pragma once
// Where the fields the simulated drivers report sit in the bytes they hand
// back: the eMMC's EXT_CSD and the CID of the SD/MMC misc driver. The drivers
// write them there, and a replay reads a captured phone's answers back from
// the same places.
#include <cstddef>

namespace sim {

// EXT_CSD byte offsets.
constexpr size_t kExtCsdBytes = 512;
constexpr size_t kFfuStatusAt = 26;
constexpr size_t kExtCsdRevisionAt = 192;
constexpr size_t kFirmwareVersionAt = 254;  // 8 bytes
constexpr size_t kFfuArgumentAt = 487;      // 4 bytes
constexpr size_t kFfuFeaturesAt = 492;
constexpr size_t kSupportedModesAt = 493;

// The CID's 16 bytes: the manufacturer in byte 3, the product name's six
// characters scattered over bytes 0, 7, 6, 5, 4 and 11 (the driver's own word
// order), the revision in byte 10.
constexpr size_t kCidBytes = 16;
constexpr size_t kManufacturerAt = 3;
constexpr size_t kProductNameAt[6] = {0, 7, 6, 5, 4, 11};
constexpr size_t kRevisionAt = 10;

}  // namespace sim
