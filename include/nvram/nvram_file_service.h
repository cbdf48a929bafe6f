#pragma once
// Calls of the NVRAM access library (libpersto, libpersto_system) and of the
// NVRAM backup library (libbinsave, libbinsave_system).
#include <cstdint>

// File identity: returned by value, handed back unchanged. Only the
// descriptor is the caller's business.
struct NvramFileId {
  int32_t iFileDesc;  // negative when the file was not granted
  int32_t iLid;
  int32_t iFlags;
};
static_assert(sizeof(NvramFileId) == 12);

extern "C" {
// Grants a descriptor on NVRAM file `file_lid`, positioned at its start, and
// reports its record size and count. is_read: 1 read, 0 write.
NvramFileId NVM_GetFileDesc(int file_lid, int* rec_size, int* rec_num, int is_read);
bool NVM_CloseFileDesc(NvramFileId file_id);
// Copies all NVRAM files to the backup region.
bool FileOp_BackupToBinRegion_All();
}
