/*
 * Encodes a log entry as the platform's binary record. The payload (priority byte, tag, message,
 * each string NUL-ended) is cut to fit, and the 28-byte little-endian header goes before it.
 */
#include "log_records.h"

namespace phone_commands {
namespace {

void Put(std::string* out, uint64_t value, size_t bytes) {
  // The least significant byte comes first, whatever the host's byte order.
  for (size_t i = 0; i < bytes; ++i) out->push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

}  // namespace

std::string BinaryRecord(const log_file::Entry& entry, uint32_t log_id) {
  std::string payload(1, static_cast<char>(entry.priority & 0xff));
  payload.append(entry.tag.substr(0, kLogRecordMaxPayload - 3)).push_back('\0');
  // The message gets what remains. With a 5-byte tag the payload so far is 7 bytes, so the message
  // is at most 4060 bytes and the payload ends at 4068.
  payload.append(entry.message.substr(0, kLogRecordMaxPayload - 1 - payload.size())).push_back('\0');
  std::string record;
  record.reserve(kLogRecordHeaderSize + payload.size());
  Put(&record, payload.size(), 2);
  Put(&record, kLogRecordHeaderSize, 2);
  Put(&record, static_cast<uint32_t>(entry.pid), 4);
  Put(&record, static_cast<uint32_t>(entry.tid), 4);
  // Only the low 32 bits of the seconds fit the field.
  Put(&record, static_cast<uint64_t>(entry.seconds) & 0xffffffffu, 4);
  Put(&record, static_cast<uint32_t>(entry.nanoseconds), 4);
  Put(&record, log_id, 4);
  Put(&record, entry.uid, 4);
  return record + payload;
}

}  // namespace phone_commands
