#include "address_records.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <memory>
#include <new>

#include "messages.h"
#include "nvram/hwm_data.h"
#include "nvram/nvram_file_service.h"
#include "record_io.h"
#include "report.h"

namespace stationkit {

namespace {

constexpr AddressRecord kBluetooth = {BT_ADDR_LID, 438, 0};
constexpr AddressRecord kWifi = {WIFI_ADDR_LID, 2048, 4};

int SetAddress(const AddressRecord& layout, const char* text) {
  std::unique_ptr<uint8_t[]> record(new (std::nothrow) uint8_t[layout.buffer_bytes]());
  if (!record) return -1;
  int size = 0;
  int count = 0;
  NvramFileId reading = NVM_GetFileDesc(layout.lid, &size, &count, 1);
  if (reading.iFileDesc < 0) {
    PrintLine(text::kWriteGetFileDescFailed);
    return -1;
  }
  if (!AddressRecordFits(layout, size)) {
    Print(text::kRecordSizeError, size);
    CloseIdentity(reading);
    return -1;
  }
  if (ReadRecord(reading.iFileDesc, record.get(), size) < size) {
    PrintLine(text::kReadFileFailed);
    CloseIdentity(reading);
    return 0;
  }
  CloseIdentity(reading);
  NvramFileId writing = NVM_GetFileDesc(layout.lid, &size, &count, 0);
  if (writing.iFileDesc < 0) {
    PrintLine(text::kWriteGetFileDescFailed);
    return -1;
  }
  // The record was read with the size reported first; a second report that
  // differs must not make us write bytes we never read.
  if (!AddressRecordFits(layout, size)) {
    Print(text::kRecordSizeError, size);
    CloseIdentity(writing);
    return -1;
  }
  ParseAddress(text, record.get() + layout.position);
  int written = static_cast<int>(write(writing.iFileDesc, record.get(), static_cast<size_t>(size)));
  LogDebug(text::kLogAddressWriteResult, written);
  if (written == -1 || written != size) {
    PrintLine(text::kWriteFileFailed);
    CloseIdentity(writing);
    return written;
  }
  LogDebug(text::kLogAddressPass);
  PrintLine(text::kPass);
  CloseIdentity(writing);
  return written;
}

int GetAddress(const AddressRecord& layout) {
  std::unique_ptr<uint8_t[]> record(new (std::nothrow) uint8_t[layout.buffer_bytes]());
  if (!record) return -1;
  int size = 0;
  int count = 0;
  NvramFileId reading = NVM_GetFileDesc(layout.lid, &size, &count, 1);
  if (reading.iFileDesc < 0) {
    LogDebug(text::kLogAddressNoFile);
    return -1;
  }
  if (!AddressRecordFits(layout, size)) {
    Print(text::kRecordSizeError, size);
    CloseIdentity(reading);
    return -1;
  }
  if (ReadRecord(reading.iFileDesc, record.get(), size) < size) {
    LogDebug(text::kLogAddressReadFailed);
    NVM_CloseFileDesc(reading);
    return -1;
  }
  char digits[2 * kAddressBytes + 1];
  FormatAddress(record.get() + layout.position, digits);
  PrintLine(digits);
  if (!NVM_CloseFileDesc(reading)) {
    PrintLine(text::kCloseFailed);
    return -1;
  }
  return 0;
}

}  // namespace

// Deliberate: the pair is read reversed and its two halves swapped back,
// which gives the pair's own value for two hex digits but turns "G5" into
// 0x50 and "5G" into 0; stations have stored addresses this way.
uint8_t AddressByteFromPair(char first, char second) {
  const char reversed[3] = {second, first, '\0'};
  unsigned value = static_cast<unsigned>(strtol(reversed, nullptr, 16));
  return static_cast<uint8_t>(((value & 0xFu) << 4) | ((value >> 4) & 0xFu));
}

void ParseAddress(const char* text, uint8_t* address) {
  char pairs[2 * kAddressBytes] = {};
  memcpy(pairs, text, strnlen(text, sizeof pairs));
  for (int k = 0; k < kAddressBytes; ++k)
    address[k] = AddressByteFromPair(pairs[2 * k], pairs[2 * k + 1]);
}

void FormatAddress(const uint8_t* address, char* digits) {
  snprintf(digits, 2 * kAddressBytes + 1, "%02x%02x%02x%02x%02x%02x", address[0], address[1],
           address[2], address[3], address[4], address[5]);
}

bool AddressRecordFits(const AddressRecord& record, int record_size) {
  return record_size >= record.position + kAddressBytes &&
         static_cast<size_t>(record_size) <= record.buffer_bytes;
}

}  // namespace stationkit

int setBtMac(const char* text) { return stationkit::SetAddress(stationkit::kBluetooth, text); }
int setWifiMac(const char* text) { return stationkit::SetAddress(stationkit::kWifi, text); }
int getBtMac() { return stationkit::GetAddress(stationkit::kBluetooth); }
int getWifiMac() { return stationkit::GetAddress(stationkit::kWifi); }
