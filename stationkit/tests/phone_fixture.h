#pragma once
// A simulated phone holding known factory records, and stationkit run on it.
#include <gtest/gtest.h>
#include <stdint.h>

#include <string>
#include <utility>
#include <vector>

#include "sim/phone.h"

namespace stationkit_test {

using Bytes = std::vector<uint8_t>;

inline Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Returns `bytes` with `replacement` copied in at `position`.
inline Bytes With(Bytes bytes, size_t position, const Bytes& replacement) {
  std::copy(replacement.begin(), replacement.end(), bytes.begin() + static_cast<long>(position));
  return bytes;
}

// A product-information record with every field set, so a test sees exactly
// which bytes a command changed.
inline Bytes KnownProductRecord() {
  Bytes record(1024);
  for (size_t i = 0; i < record.size(); ++i) record[i] = static_cast<uint8_t>(0x80 | (i % 61));
  record = With(record, 0, Text(std::string("FSN-0001") + std::string(17, '\0')));
  record = With(record, 25, Text(std::string("PSN-1234567890123456") + std::string(4, '\0')));
  record = With(record, 53, Text("123"));
  record = With(record, 58, Text("4"));
  record = With(record, 60, Text("56"));
  record = With(record, 63, Text("7"));
  // IMEIs 490154203237518 and 356938035643809.
  record = With(record, 64, {0x94, 0x10, 0x45, 0x02, 0x23, 0x73, 0x15, 0x08});
  record = With(record, 74, {0x53, 0x96, 0x83, 0x30, 0x65, 0x34, 0x08, 0x09});
  record = With(record, 405, Text(std::string("HELLO") + std::string(96, '\0')));
  record[574] = 200;
  return record;
}

inline Bytes Pattern(size_t size, uint8_t seed) {
  Bytes bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(seed + i * 7);
  return bytes;
}

inline std::string Joined(const std::vector<std::string>& args) {
  std::string text = "stationkit";
  for (const std::string& arg : args) text += " [" + arg + "]";
  return text;
}

// Runs stationkit with `args`; it must exit with 0 whatever happens.
inline std::string RunOn(sim::Phone& phone, const std::vector<std::string>& args) {
  std::vector<std::string> argv{"stationkit"};
  argv.insert(argv.end(), args.begin(), args.end());
  sim::RunResult result = phone.Run(argv);
  EXPECT_EQ(result.status, 0) << Joined(args) << "\n" << result.err;
  return result.out;
}

inline void WriteKnownRecords(sim::Phone& phone) {
  phone.WriteNvram(61, KnownProductRecord());
  phone.WriteNvram(1, Pattern(64, 0x11));
  phone.WriteNvram(55, Pattern(512, 0x22));
}

class StationPhone : public ::testing::Test {
 protected:
  void SetUp() override { WriteKnownRecords(phone_); }

  std::string Run(const std::vector<std::string>& args) { return RunOn(phone_, args); }

  sim::Phone phone_;
};

}  // namespace stationkit_test
