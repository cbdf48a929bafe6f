#pragma once
// The platform's binary log records, as `logcat -B` writes them and log
// readers on a host parse them: a 28-byte entry header, then the payload.
//   offset  size  field
//        0     2  payload length
//        2     2  header size (28)
//        4     4  pid
//        8     4  tid
//       12     4  seconds
//       16     4  nanoseconds
//       20     4  log id (0 main, 1 radio, 2 events, 3 system, 4 crash, ...)
//       24     4  uid of the writer
//   payload: priority (1 byte), tag, NUL, message, NUL
// All fields little-endian, as on the phone. A payload is at most 4068 bytes
// (a record at most 4096): a longer message is cut and still ends in NUL.
#include <stdint.h>

#include <string>

#include "log_file.h"

namespace phone_commands {

inline constexpr size_t kLogRecordHeaderSize = 28;
inline constexpr size_t kLogRecordMaxPayload = 4068;

std::string BinaryRecord(const log_file::Entry& entry, uint32_t log_id);

}  // namespace phone_commands
