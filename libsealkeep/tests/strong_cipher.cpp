// Strong definitions of the cipher hooks, for programs that load them before
// libsealkeep. SEALKEEP_TEST_CIPHER_FAIL_AT=<n> makes the n-th hook call of
// the process fail with -5.
#include <stdlib.h>

#include "sealkeep/sealkeep.h"
#include "test_cipher.h"

namespace {

int g_calls = 0;

bool ThisCallFails() {
  ++g_calls;
  const char* fail_at = getenv("SEALKEEP_TEST_CIPHER_FAIL_AT");
  return fail_at != nullptr && atoi(fail_at) == g_calls;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int32_t sec_nvram_enc(unsigned char* block) {
  if (ThisCallFails()) return -5;
  sealkeep_test::EncryptBlock(block);
  return 0;
}

extern "C" __attribute__((visibility("default"))) int32_t sec_nvram_dec(unsigned char* block) {
  if (ThisCallFails()) return -5;
  sealkeep_test::DecryptBlock(block);
  return 0;
}
