#pragma once
// A small keyed 16-byte block transform for tests: not secret, but every
// output byte depends on the key, the position and the bytes before it, and
// encryption is not its own inverse, so a swapped or skipped hook shows.
#include <cstddef>
#include <cstdint>

namespace sealkeep_test {

inline constexpr size_t kBlock = 16;
inline constexpr uint8_t kKey[kBlock] = {0x3a, 0x91, 0x5c, 0x07, 0xe4, 0x28, 0xb6, 0x7f,
                                         0x10, 0xcd, 0x62, 0x9b, 0x45, 0xf3, 0x8e, 0x21};
inline constexpr int kRounds = 3;

inline void EncryptBlock(unsigned char* block) {
  for (int round = 0; round < kRounds; ++round) {
    for (size_t i = 0; i < kBlock; ++i) block[i] = static_cast<unsigned char>(block[i] + kKey[(i + static_cast<size_t>(round)) % kBlock]);
    for (size_t i = 1; i < kBlock; ++i) block[i] ^= block[i - 1];
  }
}

inline void DecryptBlock(unsigned char* block) {
  for (int round = kRounds - 1; round >= 0; --round) {
    for (size_t i = kBlock - 1; i >= 1; --i) block[i] ^= block[i - 1];
    for (size_t i = 0; i < kBlock; ++i) block[i] = static_cast<unsigned char>(block[i] - kKey[(i + static_cast<size_t>(round)) % kBlock]);
  }
}

}  // namespace sealkeep_test
