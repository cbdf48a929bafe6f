// libsealkeep: the block-cipher pass over a file with any contents, in
// either direction, with the cipher failing at any block or never.
// Invariants: the pass succeeds exactly when the cipher never failed; then
// every whole 16-byte block is transformed, a short last block kept, the
// file's size and mode kept, and the pass the other way gives the original
// back; a failed pass leaves the file byte-identical; no temporary file is
// ever left beside it.
#include <dirent.h>
#include <fuzzer/FuzzedDataProvider.h>
#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <vector>

#include "file_pass.h"
#include "fuzz_check.h"
#include "temporary_phone.h"
#include "test_cipher.h"

namespace {

constexpr int32_t kCipherFailure = 7;
constexpr mode_t kMode = 0640;

// The cipher fails on its call number fail_at (counted from 0); -1: never.
int calls = 0;
int fail_at = -1;

int32_t Encrypt(unsigned char* block) {
  if (calls++ == fail_at) return kCipherFailure;
  sealkeep_test::EncryptBlock(block);
  return 0;
}

int32_t Decrypt(unsigned char* block) {
  if (calls++ == fail_at) return kCipherFailure;
  sealkeep_test::DecryptBlock(block);
  return 0;
}

TemporaryPhone& Phone() {
  static TemporaryPhone phone;
  return phone;
}

std::vector<uint8_t> Expected(std::vector<uint8_t> contents, bool encrypt) {
  for (size_t at = 0; at + sealkeep::kCipherBlockSize <= contents.size(); at += sealkeep::kCipherBlockSize) {
    if (encrypt) sealkeep_test::EncryptBlock(contents.data() + at);
    else sealkeep_test::DecryptBlock(contents.data() + at);
  }
  return contents;
}

int EntriesIn(const std::string& folder) {
  int entries = 0;
  DIR* dir = opendir(folder.c_str());
  FUZZ_CHECK(dir != nullptr, "cannot list %s", folder.c_str());
  while (dirent* entry = readdir(dir)) entries += entry->d_name[0] != '.';
  closedir(dir);
  return entries;
}

int32_t Pass(const std::string& path, bool encrypt) {
  calls = 0;
  return sealkeep::PassFile(path.c_str(), encrypt, encrypt ? Encrypt : Decrypt);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  const bool encrypt = input.ConsumeBool();
  fail_at = input.ConsumeBool() ? input.ConsumeIntegralInRange(0, 300) : -1;
  const std::vector<uint8_t> contents = input.ConsumeRemainingBytes<uint8_t>();
  const int whole_blocks = static_cast<int>(contents.size() / sealkeep::kCipherBlockSize);
  const std::string folder = Phone().Path("nvdata");
  const std::string path = folder + "/file.bin";
  mkdir(folder.c_str(), 0755);
  Phone().Write(path, contents);
  FUZZ_CHECK(chmod(path.c_str(), kMode) == 0, "chmod");

  const bool fails = fail_at >= 0 && fail_at < whole_blocks;
  const int32_t result = Pass(path, encrypt);
  FUZZ_CHECK(result == (fails ? 0 : 1), "result %d, cipher failing at %d of %d blocks", result, fail_at, whole_blocks);
  FUZZ_CHECK(EntriesIn(folder) == 1, "a temporary file was left");
  struct stat status {};
  FUZZ_CHECK(stat(path.c_str(), &status) == 0 && (status.st_mode & 07777) == kMode, "mode %o", status.st_mode & 07777);
  const std::vector<uint8_t> after = Phone().Read(path);
  if (fails) {
    FUZZ_CHECK(after == contents, "a failed pass changed the file");
    return 0;
  }
  FUZZ_CHECK(after == Expected(contents, encrypt), "the file is not the pass's image");
  fail_at = -1;
  FUZZ_CHECK(Pass(path, !encrypt) == 1, "the pass back failed");
  FUZZ_CHECK(Phone().Read(path) == contents, "the pass back did not restore the file");
  return 0;
}
