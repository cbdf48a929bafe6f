#pragma once
// Sends the whole firmware image to the eMMC in one MMC request.
#include "fwlift_state.h"

StepResult download_firmware(const FwliftState& state, const char* image_path, const char* device);
