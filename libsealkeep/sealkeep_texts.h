#pragma once
// Fixed texts of the NVRAM security library: log tag, paths and messages.

namespace sealkeep {

inline constexpr char kLogTag[] = "NVRAM";
// The kernel's file. The simulated phone spells it on its own
// (PHONE_BOOT_MODE_PATH), so a typo on either side fails the phone tests.
inline constexpr char kBootModePath[] = "/sys/class/BOOT/BOOT/boot/boot_mode";
inline constexpr char kCheckWritePermissionName[] = "NVM_CheckWritePermission";

inline constexpr char kMsgBootModeOpenFailed[] = "fail to open %s: ";
inline constexpr char kMsgBootModeReadFailed[] = "fail to read %s";
inline constexpr char kMsgCannotWrite[] = "[%s] : can not write in this mode!!!\n";

inline constexpr char kMsgPassStart[] = "Enc/Dnc(%d) security file_lid : %d!!! \n";
inline constexpr char kMsgTableLookup[] = "NVM_GetCfgFileTableForSec : file_lid = %d\n";
inline constexpr char kMsgOverMaximum[] = "NVM_GetCfgFileTable file_lid is over than maximum %d\n";
inline constexpr char kMsgNoFileEntry[] = "NVM_GetCfgFileTable file_lid %d has no file entry\n";
inline constexpr char kMsgTableFail[] = "NVM_GetCfgFileTable Fail!!! \n";
inline constexpr char kMsgOpenError[] = "open for Enc/Dnc error\n";
inline constexpr char kMsgFstatFail[] = "fstat fail,%s\n";
inline constexpr char kMsgMallocFail[] = "malloc fail,%s\n";
inline constexpr char kMsgReadError[] = "read file error,length(%d),op_size(%d),%s\n";
inline constexpr char kMsgEncFailed[] = "enc security failed(%d)\n";
inline constexpr char kMsgDecFailed[] = "dec security failed(%d)\n";
inline constexpr char kMsgTempFileError[] = "create temp file for Enc/Dnc error,%s\n";
inline constexpr char kMsgKeepOwnerModeError[] = "keep owner and mode error,%s\n";
inline constexpr char kMsgWriteError[] =
    "write file error,length(%d),op_size(%d),file_offset(%d),%s\n";
inline constexpr char kMsgSyncError[] = "sync file error,%s\n";
inline constexpr char kMsgRenameError[] = "rename file error,%s\n";
inline constexpr char kMsgPassDone[] = "ENC/DNC(%d) Security done\n";

// Suffix of the temporary file that receives a new image beside the original.
inline constexpr char kTempSuffix[] = ".sealkeep-XXXXXX";

}  // namespace sealkeep
