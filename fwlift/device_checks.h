#pragma once
// The eMMC and CID reads and the firmware-revision checks of "do" and
// "check".
#include <cstdint>

#include "fwlift_state.h"

// Reads EXT_CSD of `device` into the state and prints the FFU report.
StepResult do_check_ffu(FwliftState* state, const char* device);
// Reads the CID from the misc driver into the state and prints it.
StepResult read_cid(FwliftState* state);
// Compares manufacturer and revisions; goes on only when the update may run.
StepResult check_current_fw(const FwliftState& state, uint64_t manf_id, uint64_t new_fw_revision,
                            uint64_t old_fw_revision);
