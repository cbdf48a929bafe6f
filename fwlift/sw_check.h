#pragma once
#include <cstdint>

// The firmware-revision decision: a known manufacturer, the device at the
// required old revision (0: any), and a new revision (0: any) that differs
// from the current one.
bool sw_check_passes(bool manufacturer_known, uint64_t old_fw_revision, uint64_t current_fw_revision,
                     uint64_t new_fw_revision);
