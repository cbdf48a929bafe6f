#pragma once
// May an NVRAM file be written in the phone's current boot mode?
#include <cstddef>
#include <cstdint>

#include "nvram_tables.h"

namespace sealkeep {

// The boot modes in which every NVRAM file may be written, judged by the
// first byte of the boot-mode file (zero when nothing was read).
bool BootModeAllowsAllWrites(char first_byte);

// 1: allowed, 0: refused. Reads the boot-mode file on every call.
int32_t CheckWritePermission(bool flag, int32_t lid, const NvramTables& tables);

}  // namespace sealkeep
