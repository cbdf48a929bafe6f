#include "product_info.h"

#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <new>

#include "command_table.h"
#include "messages.h"
#include "nvram/hwm_data.h"
#include "nvram/nvram_file_service.h"
#include "record_io.h"
#include "report.h"
#include "value_checks.h"

static_assert(F_RDLCK == 0 && F_WRLCK == 1 && F_UNLCK == 2, "lock types are passed as numbers");

namespace stationkit {

namespace {

constexpr int kReadLock = F_RDLCK;
constexpr int kWriteLock = F_WRLCK;
constexpr int kUnlock = F_UNLCK;

int SerialFieldBytes(int index) {
  if (index == kFactorySerialPosition) return kFactorySerialBytes;
  if (index == kPhoneSerialPosition) return kPhoneSerialBytes;
  return 0;
}

long long ImeiSlotStart(int index) {
  return kImeiSlotPosition + static_cast<long long>(kImeiSlotStride) * index;
}

char HexDigit(unsigned value) { return "0123456789abcdef"[value & 0xFu]; }

void PrintField(const uint8_t* record, int index, int kind) {
  switch (kind) {
    case kKindFlag: {
      char flag = static_cast<char>(record[index]);
      LogDebug(text::kLogReadFlag, index, index, flag);
      Print("%c\n", flag);
      break;
    }
    case kKindReserved: {
      char area[kLongValueBytes] = {};
      for (int i = 0; i < kReservedBytes; ++i) {
        area[i] = static_cast<char>(record[kReservedPosition + index + i]);
        LogDebug(text::kLogCharacter, area[i]);
      }
      LogDebug(text::kLogReadReserved, area);
      PrintLine(area);
      break;
    }
    case kKindSerial: {
      LogDebug(text::kLogSerialIndex, index);
      char serial[kValueBytes] = {};
      for (int i = 0; i < SerialFieldBytes(index); ++i) {
        serial[i] = static_cast<char>(record[index + i]);
        LogDebug(text::kLogCharacter, serial[i]);
      }
      LogDebug(text::kLogReadSerial, serial);
      PrintLine(serial);
      break;
    }
    case kKindImei: {
      char digits[kImeiDigits + 1];
      FormatImei(record + ImeiSlotStart(index), digits);
      PrintLine(digits);
      break;
    }
    case kKindFactoryId:
      Print("%u\n", static_cast<unsigned>(record[kFactoryIdPosition]));
      break;
    default:
      break;
  }
}

void ChangeField(uint8_t* record, const char* value, int index, int kind) {
  switch (kind) {
    case kKindFlag:
      record[index] = static_cast<uint8_t>(value[0]);
      LogDebug(text::kLogWriteFlag, index, index, value[0]);
      break;
    case kKindReserved: {
      LogDebug(text::kLogWriteReserved, index);
      uint8_t* area = record + kReservedPosition + index;
      for (size_t i = 0; value[i] != '\0'; ++i) {
        area[i] = static_cast<uint8_t>(value[i]);
        LogDebug(text::kLogCharacter, value[i]);
      }
      LogDebug(text::kLogLineEnd);
      break;
    }
    case kKindSerial: {
      LogDebug(text::kLogSerialIndex, index);
      uint8_t* serial = record + index;
      memset(serial, 0, static_cast<size_t>(SerialFieldBytes(index)));
      for (size_t i = 0; value[i] != '\0'; ++i) {
        serial[i] = static_cast<uint8_t>(value[i]);
        LogDebug(text::kLogCharacter, value[i]);
      }
      LogDebug(text::kLogLineEnd);
      break;
    }
    case kKindImei:
      PackImei(value, record + ImeiSlotStart(index));
      break;
    case kKindFactoryId:
      record[kFactoryIdPosition] = static_cast<uint8_t>(DecimalToInt(value) & 0xFF);
      break;
    default:
      break;
  }
}

int ReadField(NvramFileId reading, uint8_t* record, int size, int count, int index, int kind) {
  if (reading.iFileDesc < 0) {
    PrintLine(text::kGetFileDescFailed);
    return -1;
  }
  LogDebug(text::kLogRecordSize, size, count);
  if (!RecordHolds(size, FieldOf("", index, kind, true))) {
    Print(text::kRecordSizeError, size);
    CloseIdentity(reading);
    return -1;
  }
  // Shared: readers wait only while a writer holds the record.
  lock_set(reading.iFileDesc, kReadLock);
  if (ReadRecord(reading.iFileDesc, record, size) < size) {
    lock_set(reading.iFileDesc, kUnlock);
    PrintLine(text::kReadFileFailed);
    CloseIdentity(reading);
    return 0;
  }
  PrintField(record, index, kind);
  lock_set(reading.iFileDesc, kUnlock);
  CloseIdentity(reading);
  return -1;
}

// Both identities stay open until the record is written back: closing any
// descriptor of the file would drop this process's lock on it, and another
// station could slip its own change in between our read and our write.
int WriteField(NvramFileId reading, uint8_t* record, int size, const char* value, int index,
               int kind) {
  if (reading.iFileDesc < 0) {
    PrintLine(text::kWriteGetFileDescFailed);
    return -1;
  }
  if (!RecordHolds(size, FieldOf(value, index, kind, false))) {
    Print(text::kRecordSizeError, size);
    CloseIdentity(reading);
    return -1;
  }
  int write_size = 0;
  int write_count = 0;
  NvramFileId writing = NVM_GetFileDesc(PRODUCT_INFO_LID, &write_size, &write_count, 0);
  if (writing.iFileDesc < 0) {
    CloseIdentity(reading);
    PrintLine(text::kWriteGetFileDescFailed);
    return -1;
  }
  // The exclusive lock needs a descriptor open for writing.
  lock_set(writing.iFileDesc, kWriteLock);
  if (ReadRecord(reading.iFileDesc, record, size) < size) {
    lock_set(writing.iFileDesc, kUnlock);
    PrintLine(text::kReadFileFailed);
    CloseIdentity(reading);
    CloseIdentity(writing);
    return 0;
  }
  ChangeField(record, value, index, kind);
  int result = static_cast<int>(write(writing.iFileDesc, record, static_cast<size_t>(size)));
  LogDebug(text::kLogWriteResult, result);
  if (result == -1 || result != size) {
    lock_set(writing.iFileDesc, kUnlock);
    PrintLine(text::kWriteFileFailed);
    CloseIdentity(reading);
    CloseIdentity(writing);
    return result;
  }
  LogDebug(text::kLogPass);
  PrintLine(text::kPass);
  lock_set(writing.iFileDesc, kUnlock);
  CloseIdentity(reading);
  CloseIdentity(writing);
  return result;
}

}  // namespace

FieldSpan FieldOf(const char* value, int index, int kind, bool read) {
  switch (kind) {
    case kKindFlag:
      return {index, 1};
    case kKindReserved:
      return {static_cast<long long>(kReservedPosition) + index,
              read ? kReservedBytes : static_cast<long long>(strlen(value))};
    case kKindSerial: {
      long long length = SerialFieldBytes(index);
      if (!read) length = std::max(length, static_cast<long long>(strlen(value)));
      return {index, length};
    }
    case kKindImei:
      return {ImeiSlotStart(index), kImeiPackedBytes};
    case kKindFactoryId:
      return {kFactoryIdPosition, 1};
    default:
      return {0, 0};
  }
}

bool RecordHolds(int record_size, FieldSpan field) {
  return record_size >= 0 && static_cast<size_t>(record_size) <= kRecordBufferBytes &&
         field.start >= 0 && field.length >= 0 && field.start + field.length <= record_size;
}

// Deliberate: each character gives its low four bits, digit or not, so 'A'
// reads back as 1 and ':' as a.
void PackImei(const char* value, uint8_t* slot) {
  memset(slot, 0, kImeiPackedBytes);
  size_t length = strnlen(value, 2 * kImeiPackedBytes);
  for (size_t i = 0; i < length; ++i) {
    unsigned digit = static_cast<unsigned char>(value[i]) & 0xFu;
    slot[i / 2] = static_cast<uint8_t>(slot[i / 2] | (i % 2 == 0 ? digit : digit << 4));
  }
}

void FormatImei(const uint8_t* slot, char* digits) {
  for (int k = 0; k < kImeiPackedBytes; ++k) {
    digits[2 * k] = HexDigit(slot[k]);
    if (2 * k + 1 < kImeiDigits) digits[2 * k + 1] = HexDigit(slot[k] >> 4u);
  }
  digits[kImeiDigits] = '\0';
}

}  // namespace stationkit

using namespace stationkit;

void lock_set(int descriptor, int type) {
  struct flock lock {};
  lock.l_type = static_cast<short>(type);
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0;
  LogDebug(text::kLogLockComing);
  if (fcntl(descriptor, F_SETLKW, &lock) == 0) {
    if (type == kUnlock) LogDebug(text::kLogLockReleased, static_cast<int>(getpid()));
    else if (type == kWriteLock) LogDebug(text::kLogWriteLockSet, static_cast<int>(getpid()));
    else if (type == kReadLock) LogDebug(text::kLogReadLockSet, static_cast<int>(getpid()));
    return;
  }
  if (fcntl(descriptor, F_GETLK, &lock) != 0) return;
  if (lock.l_type == kWriteLock) LogDebug(text::kLogWriteLockHeld, static_cast<int>(lock.l_pid));
  else if (lock.l_type == kReadLock) LogDebug(text::kLogReadLockHeld, static_cast<int>(lock.l_pid));
}

int read_write_Nv(const char* value, int index, int kind, int read) {
  LogDebug(text::kLogAccessIndex, index);
  std::unique_ptr<uint8_t[]> record(new (std::nothrow) uint8_t[kRecordBufferBytes]());
  if (!record) return -1;
  int size = 0;
  int count = 0;
  NvramFileId reading = NVM_GetFileDesc(PRODUCT_INFO_LID, &size, &count, 1);
  if (read) return ReadField(reading, record.get(), size, count, index, kind);
  return WriteField(reading, record.get(), size, value, index, kind);
}
