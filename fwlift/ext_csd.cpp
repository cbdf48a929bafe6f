#include "ext_csd.h"

bool is_emmc50_or_later(const uint8_t* ext_csd) {
  return ext_csd[EXT_CSD_REV] >= kFirstEmmc50Revision;
}

bool ffu_supported(const uint8_t* ext_csd) {
  return (ext_csd[SUPPORTED_MODES] & kFfuSupportedBit) != 0;
}

// Deliberate: a device without FFU support has revision 0, and the run goes
// on with it.
uint64_t current_fw_revision(const uint8_t* ext_csd) {
  if (!ffu_supported(ext_csd)) return 0;
  uint64_t revision = 0;
  for (int i = 7; i >= 0; --i) revision = (revision << 8) | ext_csd[kFirmwareVersionFirst + i];
  return revision;
}
