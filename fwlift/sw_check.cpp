/*
 * Passes only with a known manufacturer and each nonzero revision bound met; a 0 leaves that bound
 * open.
 */
#include "sw_check.h"

bool sw_check_passes(bool manufacturer_known, uint64_t old_fw_revision, uint64_t current_fw_revision,
                     uint64_t new_fw_revision) {
  return manufacturer_known &&
         (old_fw_revision == 0 || current_fw_revision == old_fw_revision) &&
         (new_fw_revision == 0 || new_fw_revision != current_fw_revision);
}
