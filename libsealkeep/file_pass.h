#pragma once
// The block-cipher pass over an NVRAM file marked for encryption.
#include <cstddef>
#include <cstdint>

#include "nvram_tables.h"

namespace sealkeep {

inline constexpr size_t kCipherBlockSize = 16;
// Blocks are transformed in a working buffer a little larger than a block.
inline constexpr size_t kWorkingBufferSize = 20;

// Transforms the 16 bytes at `block` in place; 0 for success.
using BlockCipher = int32_t (*)(unsigned char* block);

struct BlockCiphers {
  BlockCipher encrypt = nullptr;
  BlockCipher decrypt = nullptr;
};

// 1 when the file of `lid` was passed through the cipher, or needs no pass;
// 0 on failure, which is logged.
int32_t EncDncFile(const NvramTables& tables, int32_t lid, bool encrypt,
                   const BlockCiphers& ciphers);

// Passes the file at `path` through `cipher` block by block; a short last
// block is kept as it is. The new image replaces the file whole, so any
// failure leaves the old contents in place. 1: done, 0: failed (logged).
// `after_size_query`, when given, runs between the size query and the read
// (tests change the file there).
int32_t PassFile(const char* path, bool encrypt, BlockCipher cipher,
                 void (*after_size_query)(int fd) = nullptr);

}  // namespace sealkeep
