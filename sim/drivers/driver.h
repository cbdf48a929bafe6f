#pragma once
// What a simulated driver is made of: its node, a table of requests keyed by
// request number, the state keys it starts with, and the call being served.
//
// Request numbers, record layouts and property names are written in each
// driver's own file, from what the phone's driver does, and never taken from
// the deliverables' headers in include/: a wrong number or offset in a
// deliverable must reach this phone as an unknown request or a wrong answer,
// not agree with a copy of itself.
#include <umockdev.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "sim/phone.h"

namespace sim {

class DriverState;
class Samples;

// A Linux ioctl number: direction (bits 31-30), argument size (29-16),
// type byte (15-8), number (7-0).
enum IoctlDirection : uint32_t { kIoctlNone = 0, kIoctlWrite = 1, kIoctlRead = 2, kIoctlReadWrite = 3 };
constexpr uint32_t IoctlNumber(IoctlDirection direction, uint32_t type, uint32_t number, uint32_t size) {
  return (static_cast<uint32_t>(direction) << 30) | (size << 16) | (type << 8) | number;
}

// A request ends with this errno instead of its answer.
struct Fault {
  int error;
};

// Memory of the calling program that a request's argument points to.
class Payload {
 public:
  // Resolves the pointer at `offset` of `data` to a record of `length`
  // bytes; null when it cannot. The device emulation's own (driver_set.cpp),
  // so that only the library that runs the emulation calls into it.
  using Resolver = UMockdevIoctlData* (*)(UMockdevIoctlData* data, size_t offset, size_t length);
  Payload(UMockdevIoctlData* data, Resolver resolve) : data_(data), resolve_(resolve) {}
  // The caller's buffer of `length` bytes whose address is stored at
  // `offset` of this record; Fault{EFAULT} when it is null or unreadable.
  Payload Follow(size_t offset, size_t length) const;
  uint8_t* bytes() const { return data_->data; }

 private:
  UMockdevIoctlData* data_;
  Resolver resolve_;
};

struct Request;

// One request being served: what came in, the driver's state, and the trace
// line that will record it.
struct Call {
  const Request& request;
  Payload argument;           // the ioctl argument as the program passed it
  DriverState& state;
  Samples& samples;
  TraceEntry& trace;
  const std::string& state_dir;
  std::vector<std::string>& faults;  // the simulation's own failures, reported later

  // The word the argument points to.
  int32_t ReadWord() const;
  // Reads that word, shows it in the trace and keeps it as state `key`.
  void SetWord(const std::string& key);
  // Copies `length` bytes to where the argument points.
  void Answer(const void* bytes, size_t length);
  void AnswerWords(const std::vector<int32_t>& words);
  // A 128-byte text buffer, as the sensor drivers fill it.
  void AnswerText(const std::string& text);
  // The next scripted sample of this request: its first word, or `count` words.
  void AnswerSampleWord();
  void AnswerSampleWords(size_t count);
  // The next sample as a text answer: a scripted text as it is, words as
  // HexText shows them.
  void AnswerSampleText();
};

using Handler = void (*)(Call& call);

struct Request {
  uint32_t number;
  const char* name;
  Handler serve;
  const char* default_sample = nullptr;  // answers until a scenario scripts others
  // Calibration property the rest of the phone turns on once the driver took
  // the calibration up.
  const char* takes_up = nullptr;
};

struct StateDefault {
  const char* key;
  const char* value;
};

struct NodeDriver {
  const char* path;          // as programs open it
  const char* description;   // umockdev device description
  std::span<const Request> requests;
  std::span<const StateDefault> defaults;
  const Request* write = nullptr;  // what a write() does; null: the node takes none
};

// Sizes the sensor drivers really move.
inline constexpr size_t kSensorTextBytes = 128;

// "1,2,3": words as the trace shows them.
std::string WordsText(const int32_t* words, size_t count);
// Three words as the sensor drivers print them into a text answer ("%x %x %x").
std::string HexText(int64_t x, int64_t y, int64_t z);

}  // namespace sim
