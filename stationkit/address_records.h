#pragma once
// The Bluetooth and Wi-Fi address records.
#include <stddef.h>
#include <stdint.h>

// Store a 12-character address text. Result: the count written when the
// write was attempted, 0 when the record was not read whole, -1 when a file
// identity was not obtained or the record does not fit.
int setBtMac(const char* text);
int setWifiMac(const char* text);
// Print the stored address as 12 lowercase hexadecimal digits. 0 when printed
// and the file identity closed, -1 otherwise.
int getBtMac();
int getWifiMac();

namespace stationkit {

inline constexpr int kAddressBytes = 6;

struct AddressRecord {
  int lid;
  size_t buffer_bytes;  // the largest record supported
  int position;         // of the address in the record
};

// The address byte of one text pair: the pair reversed, read as base 16 the
// way strtol does, with the two halves of the result exchanged. Two hex
// digits give their own value ("A1" gives 0xa1).
uint8_t AddressByteFromPair(char first, char second);
// Six bytes from the text, pair by pair; characters after its end count as NUL.
void ParseAddress(const char* text, uint8_t* address);
// "%02x" six times and a NUL (13 bytes).
void FormatAddress(const uint8_t* address, char* digits);
// The record must fit the buffer and hold the address.
bool AddressRecordFits(const AddressRecord& record, int record_size);

}  // namespace stationkit
