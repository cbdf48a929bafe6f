#pragma once
// NVRAM configuration tables exported by libpersto_custom_system.
#include <cstddef>
#include <cstdint>

struct NvramProtectEntry {
  int32_t lid;
  uint8_t write_protect;  // nonzero: refused outside the two open boot modes
  uint8_t encrypt;        // nonzero: passed through the block cipher
  uint8_t reserved[2];
};
static_assert(sizeof(NvramProtectEntry) == 8);
static_assert(offsetof(NvramProtectEntry, write_protect) == 4 &&
              offsetof(NvramProtectEntry, encrypt) == 5);

struct NvramFileEntry {
  char path[64];  // NUL-terminated
  char backup_path[32];
  int32_t record_size;
  int32_t record_count;
  int32_t flags;
  int32_t version;
};
static_assert(sizeof(NvramFileEntry) == 112);

extern "C" {
extern const NvramProtectEntry g_akCFG_File_Protect[];
extern const int32_t g_i4CFG_File_Protect_Count;
extern const NvramFileEntry g_akCFG_File[];
extern const NvramFileEntry g_akCFG_File_Custom[];
extern const int32_t g_i4CFG_File_Count;
extern const int32_t g_i4CFG_File_Custom_Count;
extern const int32_t iCustomBeginLID;
}
