#pragma once
// How the simulated phone keeps NVRAM. Shared by the NVRAM access and backup
// stand-ins and by the simulator's tools.
//
//   <state>/nvram/<lid>.bin      one file per LID, record size x count bytes;
//                                a file never written reads as zeros
//   <state>/nvram_backup/        copies made by FileOp_BackupToBinRegion_All
//   <state>/nvram/faults         optional; one rule per line, '#' comments:
//       <lid> deny               NVM_GetFileDesc gives descriptor -1
//       <lid> unreadable         the descriptor cannot be read (EBADF)
//       <lid> unwritable         the descriptor cannot be written (EBADF)
//       <lid> short              the record reads back only its first half
//       <lid> size <bytes>       report another record size
//       <lid> count <n>          report another record count
//       backup fail              FileOp_BackupToBinRegion_All returns false
#include <string>

#include "phone_layout.h"

#include "nvram/hwm_data.h"

namespace nvram_store {

struct Layout {
  int lid;
  int record_size;
  int record_count;
};

// The LIDs this phone has, by the numbers the deliverables use. Sizes follow
// the records their callers expect. Tests name LIDs by literal numbers, so a
// wrong number here still fails them.
inline constexpr Layout kLayouts[] = {
    {BT_ADDR_LID, 64, 1},
    {ACC_CALI_LID, kCaliImageBytes, 1},
    {PROX_CALI_LID, kCaliImageBytes, 1},
    {WIFI_ADDR_LID, 512, 1},
    {PRODUCT_INFO_LID, 1024, 1},
};

inline constexpr char kDirectory[] = PHONE_NVRAM_DIR;
inline constexpr char kBackupDirectory[] = PHONE_NVRAM_BACKUP_DIR;
inline constexpr char kFaultsFile[] = PHONE_NVRAM_FAULTS_FILE;

const Layout* FindLayout(int lid);
std::string RecordPath(const std::string& state_dir, int lid);

struct Faults {
  bool deny = false;
  bool unreadable = false;
  bool unwritable = false;
  bool short_record = false;
  int size = -1;   // -1: the layout's
  int count = -1;
  bool backup_fail = false;
};
// Rules for `lid` (0 for the backup rule only) from the faults file.
Faults ReadFaults(const std::string& state_dir, int lid);

}  // namespace nvram_store
