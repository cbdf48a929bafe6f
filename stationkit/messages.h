#pragma once
// Every text stationkit prints or logs. Stations parse standard output byte
// for byte, so these are the product.

namespace stationkit::text {

// Standard output (printed with a trailing newline unless the text has one).
inline constexpr char kPass[] = "PASS";
inline constexpr char kInputError[] = "Input command error, please check.";
inline constexpr char kLengthError[] = "The length of the written NV is incorrect， please check！！！";
inline constexpr char kFactoryIdError[] = "factory id should be 0-255， please check！！！";
inline constexpr char kCtrlSizeError[] = "Input command size:%d, exceeds %d total size, please check.\n";
inline constexpr char kCtrlIndexError[] =
    "Index can not be 50, or The length of the written NV is incorrect， please check！！！";
inline constexpr char kGetFileDescFailed[] = "NVM_GetFileDesc failed";
inline constexpr char kWriteGetFileDescFailed[] = "write NVM_GetFileDesc failed";
inline constexpr char kReadFileFailed[] = "read file failed";
inline constexpr char kWriteFileFailed[] = "write file failed";
inline constexpr char kCloseFailed[] = "NVM_CloseFileDesc failed";
// A record the fixed buffers cannot hold, or too short for the field asked for.
inline constexpr char kRecordSizeError[] = "NV record size %d is not supported, please check.\n";

// Standard error.
inline constexpr char kOpendirError[] = "opendir: %s\n";

// Log, debug priority, no tag.
inline constexpr char kLogArgs1[] = "stationkit  main parameter argv1 = %s\n";
inline constexpr char kLogArgs2[] = "stationkit  main parameter argv1 = %s, argv2 = %s\n";
inline constexpr char kLogArgs3[] =
    "stationkit  main parameter argv1 = %s, argv2 = %s, argv3 = %s\n";
inline constexpr char kLogInitStart[] = "stationkit  zk func test initCommand start!!!\n";
inline constexpr char kLogInitEnd[] = "stationkit  zk func test initCommand end!!!\n";

inline constexpr char kLogAccessIndex[] = "stationkit  station kit read_write_Nv index = %d !!!\n";
inline constexpr char kLogRecordSize[] =
    "stationkit  station kit read_write_Nv rec_size = %d-------rec_num = %d !!!\n";
inline constexpr char kLogReadFlag[] =
    "stationkit  read barcode nv index = %d, pro_info->barcode[%d] = %c\n";
inline constexpr char kLogWriteFlag[] =
    "stationkit  write barcode nv index = %d, pro_info->barcode[%d] = %c\n";
inline constexpr char kLogCharacter[] = "stationkit  %c ";
inline constexpr char kLogLineEnd[] = "stationkit  \n";
inline constexpr char kLogReadReserved[] = "stationkit  rmt read custor nv reserved = %s\n";
inline constexpr char kLogWriteReserved[] = "stationkit  write custor reserved nv index: %d\n";
inline constexpr char kLogSerialIndex[] = "stationkit  write barcode sn index: %d\n";
inline constexpr char kLogReadSerial[] = "stationkit  rmt read barcode factory or phone sn = %s\n";
inline constexpr char kLogWriteResult[] =
    "stationkit  station kit read_write_Nv wirte result %d !!!\n";
inline constexpr char kLogPass[] = "stationkit  station kit read_write_Nv pass!!!\n";

inline constexpr char kLogLockComing[] = "[Vela][FT] lock_set coming";
inline constexpr char kLogLockReleased[] = "[Vela][FT] release lock by %d";
inline constexpr char kLogWriteLockSet[] = "[Vela][FT] write lock set by %d";
inline constexpr char kLogReadLockSet[] = "[Vela][FT] read lock set by %d";
inline constexpr char kLogWriteLockHeld[] = "[Vela][FT] write lock already set by %d";
inline constexpr char kLogReadLockHeld[] = "[Vela][FT] read lock already set by %d";

inline constexpr char kLogAddressWriteResult[] = "stationkit   read_write_Nv wirte result %d !!!\n";
inline constexpr char kLogAddressPass[] = "stationkit  read_write_Nv pass!!!\n";
inline constexpr char kLogAddressNoFile[] = "NVM_GetFileDesc failed\n";
inline constexpr char kLogAddressReadFailed[] = "read failed\n";

}  // namespace stationkit::text
