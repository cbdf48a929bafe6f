#pragma once
// NVRAM security library: write permission by boot mode, and the block-cipher
// pass over NVRAM files marked for encryption.
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// 1 when NVRAM file `lid` may be written now, 0 when refused. `flag` is a
// boolean of which only bit 0 counts: set, it allows the write whatever the
// boot mode and the tables say.
int32_t NVM_CheckWritePermission(int32_t flag, int32_t lid);

// Passes NVRAM file `lid` through the block cipher in place: encrypt when bit
// 0 of `direction` is set, else decrypt (other bits do not count). 1 when
// done or nothing to do, 0 on failure.
int32_t NVM_Enc_Dnc_File(int32_t lid, int32_t direction);

// Cipher hooks: transform the 16 bytes at `block` in place; 0 for success.
// The library's own definitions are weak and change nothing; a strong
// definition found first in the process replaces them.
int32_t sec_nvram_enc(unsigned char* block);
int32_t sec_nvram_dec(unsigned char* block);

#ifdef __cplusplus
}
#endif
