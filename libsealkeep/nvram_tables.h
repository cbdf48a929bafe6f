#pragma once
// View of the NVRAM configuration tables: which LIDs are protected or
// encrypted, and where each LID's file lives.
#include <cstdint>

#include "nvram/nvram_config_tables.h"

namespace sealkeep {

struct NvramTables {
  const NvramProtectEntry* protect = nullptr;
  int32_t protect_count = 0;
  const NvramFileEntry* files = nullptr;  // main LIDs, from 0
  int32_t file_count = 0;
  const NvramFileEntry* custom_files = nullptr;  // from custom_begin_lid
  int32_t custom_file_count = 0;
  int32_t custom_begin_lid = 0;
};

// The tables exported by libpersto_custom_system.
NvramTables PlatformTables();

// The first protect entry of `lid`, or nullptr.
const NvramProtectEntry* FindProtectEntry(const NvramTables& tables, int32_t lid);

enum class PathLookup {
  kFound,
  kOverMaximum,   // lid >= total of the two LID counts
  kNoFileEntry,   // negative, or outside the table its range points into
};

struct FilePathResult {
  PathLookup status = PathLookup::kNoFileEntry;
  const char* path = nullptr;  // kFound only
  int32_t total = 0;           // the two LID counts together
};

FilePathResult LookupFilePath(const NvramTables& tables, int32_t lid);

}  // namespace sealkeep
