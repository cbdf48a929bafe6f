#pragma once
// Linux ioctl request layout: bits 31-30 direction, 29-16 declared size,
// 15-8 type byte, 7-0 number. The drivers own these numbers; several do not
// match what really moves (see sensor_requests.h), so they are written out
// literally and only checked here against their decoding.
#include <cstdint>

namespace request_code {

enum Direction : uint32_t { kNone = 0, kWrite = 1, kRead = 2, kReadWrite = 3 };

constexpr uint32_t Make(Direction dir, uint32_t type, uint32_t nr, uint32_t size) {
  return (static_cast<uint32_t>(dir) << 30) | (size << 16) | (type << 8) | nr;
}
constexpr uint32_t DirectionOf(uint32_t code) { return code >> 30; }
constexpr uint32_t SizeOf(uint32_t code) { return (code >> 16) & 0x3fff; }
constexpr uint32_t TypeOf(uint32_t code) { return (code >> 8) & 0xff; }
constexpr uint32_t NumberOf(uint32_t code) { return code & 0xff; }

constexpr bool Decodes(uint32_t code, Direction dir, uint32_t type, uint32_t nr, uint32_t size) {
  return DirectionOf(code) == dir && TypeOf(code) == type && NumberOf(code) == nr &&
         SizeOf(code) == size;
}

}  // namespace request_code
