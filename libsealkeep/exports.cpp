// Entry points of libsealkeep.
#include "file_pass.h"
#include "nvram_tables.h"
#include "sealkeep/sealkeep.h"
#include "write_permission.h"

#define SEALKEEP_EXPORT __attribute__((visibility("default")))

extern "C" {

// Defaults for phones without a cipher. Weak and exported, and only ever
// reached through their dynamic symbols, so that a strong definition loaded
// first in the process takes their place.
SEALKEEP_EXPORT __attribute__((weak, noinline)) int32_t sec_nvram_enc(unsigned char* block) {
  (void)block;
  return 0;
}

SEALKEEP_EXPORT __attribute__((weak, noinline)) int32_t sec_nvram_dec(unsigned char* block) {
  (void)block;
  return 0;
}

// Callers pass these booleans as whole words, not always as 0 or 1; only
// bit 0 decides.
SEALKEEP_EXPORT int32_t NVM_CheckWritePermission(int32_t flag, int32_t lid) {
  return sealkeep::CheckWritePermission((flag & 1) != 0, lid, sealkeep::PlatformTables());
}

SEALKEEP_EXPORT int32_t NVM_Enc_Dnc_File(int32_t lid, int32_t direction) {
  sealkeep::BlockCiphers ciphers;
  ciphers.encrypt = &sec_nvram_enc;
  ciphers.decrypt = &sec_nvram_dec;
  return sealkeep::EncDncFile(sealkeep::PlatformTables(), lid, (direction & 1) != 0, ciphers);
}

}  // extern "C"
