// libsealkeep on the simulated phone, called by small programs as an outside
// caller would: boot modes, the stand-in NVRAM tables, the default and the
// replacing cipher hooks, and failures of the pass.
#include <dirent.h>
#include <gtest/gtest.h>
#include <stdio.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "nvram/nvram_config_tables.h"
#include "sim/phone.h"
#include "test_cipher.h"

namespace {

// LIDs of the stand-in tables, by what their protect entries say.
constexpr int kProtectedPlainLid = 2;
constexpr int kProtectedEncryptedLid = 3;   // a later entry for 3 is shadowed
constexpr int kEncryptedOnlyLid = 5;
constexpr int kCustomProtectedEncryptedLid = 18;
// 24 is one past the last LID the tables hold, as the "over than maximum 24" log line shows; it is
// only handed to the probe, never to FilePath, which would index past both tables.
constexpr int kOverMaximumLid = 24;         // the two LID counts together
// LID 7 has no protect entry, so even a closed boot mode allows writing it, and the pass leaves it
// alone.
constexpr int kUnlistedLid = 7;

// The library reads the boot mode from this path; the expected failure texts are built from it so
// they match the library's log lines exactly.
const char kBootMode[] = "/sys/class/BOOT/BOOT/boot/boot_mode";
const std::string kOpenFailed = std::string("fail to open ") + kBootMode + ": ";
const std::string kReadFailed = std::string("fail to read ") + kBootMode;
// CheckWritePermission logs this single NVRAM line when it refuses, after any boot-mode failure
// line.
const std::string kRefused = "[NVM_CheckWritePermission] : can not write in this mode!!!\n";

// LIDs below iCustomBeginLID index the main table and the rest index the custom table, shifted
// down by iCustomBeginLID; the lid must lie inside one of the two tables.
std::string FilePath(int lid) {
  return lid < iCustomBeginLID ? g_akCFG_File[lid].path : g_akCFG_File_Custom[lid - iCustomBeginLID].path;
}

// Keeps the NVRAM-tagged entries in order and checks that each was logged at priority 3, Android's
// debug level.
std::vector<std::string> NvramLog(const sim::Phone& phone) {
  std::vector<std::string> messages;
  for (const sim::LogEntry& entry : phone.Log()) {
    if (entry.tag != "NVRAM") continue;
    EXPECT_EQ(entry.priority, 3) << entry.message;
    messages.push_back(entry.message);
  }
  return messages;
}

// Byte i is (i * 13 + 5) mod 256, so bytes 0, 1 and 20 are 5, 18 and 9; because 13 is odd, 256
// bytes run through every value once.
std::string Pattern(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 13 + 5);
  return bytes;
}

// Mirrors the strong hooks: each whole 16-byte block is encrypted in place and a shorter tail is
// kept, so for 36 bytes the blocks at 0 and 16 change and bytes 32 to 35 stay.
std::string Encrypted(std::string bytes) {
  for (size_t start = 0; start + 16 <= bytes.size(); start += 16) {
    sealkeep_test::EncryptBlock(reinterpret_cast<unsigned char*>(&bytes[start]));
  }
  return bytes;
}

// What the directory of an NVRAM file holds, so stray temporary files show.
std::vector<std::string> DirectoryOf(const sim::Phone& phone, int lid) {
  std::string path = phone.HostPath(FilePath(lid));
  std::vector<std::string> names;
  // The directory is everything before the last '/'; if it cannot be opened the list is empty, so
  // the caller's comparison with one name fails.
  DIR* dir = opendir(path.substr(0, path.rfind('/')).c_str());
  if (dir == nullptr) return names;
  while (dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(dir);
  return names;
}

std::string FileName(int lid) {
  std::string path = FilePath(lid);
  return path.substr(path.rfind('/') + 1);
}

TEST(SealkeepPhone, WritePermissionByBootModeFlagAndTable) {
  struct Case {
    std::optional<std::string> boot_mode;
    int flag;
    int lid;
    int result;
    std::vector<std::string> log;
  };
  // Only the first byte of the boot-mode file counts, so "1\n" and "51" open writes like "1" and
  // "5"; an empty file and a missing one both count as closed, and each logs its failure first.
  const Case cases[] = {
      {"1", 0, kProtectedPlainLid, 1, {}},
      {"5", 0, kProtectedPlainLid, 1, {}},
      {"1\n", 0, kProtectedEncryptedLid, 1, {}},
      {"51", 0, kCustomProtectedEncryptedLid, 1, {}},
      {"0", 0, kProtectedPlainLid, 0, {kRefused}},
      {"0", 0, kProtectedEncryptedLid, 0, {kRefused}},
      {"0", 0, kCustomProtectedEncryptedLid, 0, {kRefused}},
      {"0", 0, kOverMaximumLid, 0, {kRefused}},
      {"2", 0, kProtectedPlainLid, 0, {kRefused}},
      {"0", 1, kProtectedPlainLid, 1, {}},
      // Only bit 0 of the flag counts.
      {"0", 2, kProtectedPlainLid, 0, {kRefused}},
      {"0", 3, kProtectedPlainLid, 1, {}},
      {"0", 0, kUnlistedLid, 1, {}},
      {"0", 0, kEncryptedOnlyLid, 1, {}},
      {"", 0, kProtectedPlainLid, 0, {kReadFailed, kRefused}},
      {"", 1, kProtectedPlainLid, 1, {kReadFailed}},
      {std::nullopt, 0, kProtectedPlainLid, 0, {kOpenFailed, kRefused}},
      {std::nullopt, 1, kProtectedPlainLid, 1, {kOpenFailed}},
  };
  // One phone serves every case; each case sets the boot mode and clears the log first, so nothing
  // carries over.
  sim::Phone phone;
  for (const Case& c : cases) {
    std::string name = (c.boot_mode ? "boot mode \"" + *c.boot_mode + "\"" : std::string("no boot mode")) +
                       " flag " + std::to_string(c.flag) + " lid " + std::to_string(c.lid);
    SCOPED_TRACE(name);
    phone.SetBootMode(c.boot_mode);
    phone.ClearLog();
    sim::RunResult run =
        phone.Run({"sealkeep_probe", "check", std::to_string(c.flag), std::to_string(c.lid)});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "check " + std::to_string(c.flag) + " " + std::to_string(c.lid) + ": " +
                           std::to_string(c.result) + "\n");
    // The boot mode is read before the flag is looked at, so a read or open failure is logged even
    // when flag 1 allows the write.
    EXPECT_EQ(NvramLog(phone), c.log);
    // The open failure also goes to standard error as the system's text.
    if (!c.boot_mode) {
      EXPECT_EQ(run.err, "No such file or directory\n");
    }
  }
}

TEST(SealkeepPhone, DefaultHooksRewriteTheFileUnchanged) {
  sim::Phone phone;
  const std::string path = FilePath(kProtectedEncryptedLid);
  const std::string lid = std::to_string(kProtectedEncryptedLid);
  // The sizes cover an empty file, one whole block, a block plus a 4-byte tail, and 256 blocks.
  for (size_t size : {0u, 16u, 20u, 4096u}) {
    SCOPED_TRACE(size);
    std::string original = Pattern(size);
    phone.WriteFile(path, original);
    phone.ClearLog();
    // One process encrypts and then decrypts; with the default hooks both passes report 1 and the
    // bytes come back as written.
    sim::RunResult run = phone.Run({"sealkeep_probe", "enc", lid, "dec", lid});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "enc 3: 1\ndec 3: 1\n");
    EXPECT_EQ(phone.ReadFile(path), original);
    // Each pass logs three lines: its direction and LID, the table lookup, and the done line.
    const std::vector<std::string> expected = {
        "Enc/Dnc(1) security file_lid : 3!!! \n", "NVM_GetCfgFileTableForSec : file_lid = 3\n",
        "ENC/DNC(1) Security done\n",             "Enc/Dnc(0) security file_lid : 3!!! \n",
        "NVM_GetCfgFileTableForSec : file_lid = 3\n", "ENC/DNC(0) Security done\n"};
    EXPECT_EQ(NvramLog(phone), expected);
    // Only the NVRAM file itself remains, so the rewrite leaves no temporary file behind.
    EXPECT_EQ(DirectoryOf(phone, kProtectedEncryptedLid),
              std::vector<std::string>{FileName(kProtectedEncryptedLid)});
  }
}

TEST(SealkeepPhone, FilesThatNeedNoPassAreLeftAlone) {
  sim::Phone phone;
  phone.WriteFile(FilePath(kProtectedPlainLid), Pattern(32));
  // LID 2 is write-protected but not encrypted, and LID 7 is unlisted; the pass returns 1 for
  // both, logs nothing, and the strong cipher leaves LID 2's bytes as they were.
  sim::RunResult run = phone.Run({"sealkeep_probe_cipher", "enc", std::to_string(kProtectedPlainLid),
                                  "dec", std::to_string(kUnlistedLid)});
  EXPECT_EQ(run.out, "enc 2: 1\ndec 7: 1\n");
  EXPECT_EQ(phone.ReadFile(FilePath(kProtectedPlainLid)), Pattern(32));
  EXPECT_FALSE(phone.FileExists(FilePath(kUnlistedLid)));
  EXPECT_TRUE(NvramLog(phone).empty());
}

TEST(SealkeepPhone, PassRefusals) {
  sim::Phone phone;
  // No files are written first: LID 24 fails the table lookup, and LID 5, which needs a pass, has
  // no file to open, so both return 0.
  sim::RunResult run = phone.Run({"sealkeep_probe", "enc", std::to_string(kOverMaximumLid), "dec",
                                  std::to_string(kEncryptedOnlyLid)});
  EXPECT_EQ(run.out, "enc 24: 0\ndec 5: 0\n");
  const std::vector<std::string> expected = {
      "Enc/Dnc(1) security file_lid : 24!!! \n",
      "NVM_GetCfgFileTableForSec : file_lid = 24\n",
      "NVM_GetCfgFileTable file_lid is over than maximum 24\n",
      "NVM_GetCfgFileTable Fail!!! \n",
      "Enc/Dnc(0) security file_lid : 5!!! \n",
      "NVM_GetCfgFileTableForSec : file_lid = 5\n",
      "open for Enc/Dnc error\n"};
  EXPECT_EQ(NvramLog(phone), expected);
  EXPECT_FALSE(phone.FileExists(FilePath(kEncryptedOnlyLid))) << "the pass never creates a file";
}

// The program's own cipher, or one in a library loaded before libsealkeep,
// replaces the weak defaults.
TEST(SealkeepPhone, StrongCipherReplacesTheDefaults) {
  // The hooks come first from the program itself, then from a library loaded before libsealkeep;
  // each gets a fresh phone, so both files start from their patterns.
  for (const char* program : {"sealkeep_probe_cipher", "sealkeep_probe_cipher_library"}) {
    SCOPED_TRACE(program);
    sim::Phone phone;
    const std::string main_file = FilePath(kProtectedEncryptedLid);
    const std::string custom_file = FilePath(kCustomProtectedEncryptedLid);
    const std::string main_original = Pattern(36);
    const std::string custom_original = Pattern(4096);
    phone.WriteFile(main_file, main_original);
    phone.WriteFile(custom_file, custom_original);

    sim::RunResult run = phone.Run({program, "enc", "3", "enc", "18"});
    EXPECT_EQ(run.out, "enc 3: 1\nenc 18: 1\n");
    std::string main_encrypted = phone.ReadFile(main_file);
    EXPECT_EQ(main_encrypted, Encrypted(main_original));
    // Both whole blocks of the 36-byte file must change, which shows that neither block was
    // skipped.
    EXPECT_NE(main_encrypted.substr(0, 16), main_original.substr(0, 16));
    EXPECT_NE(main_encrypted.substr(16, 16), main_original.substr(16, 16));
    EXPECT_EQ(main_encrypted.substr(32), main_original.substr(32)) << "the short tail stays";
    EXPECT_EQ(phone.ReadFile(custom_file), Encrypted(custom_original));

    // A second process decrypts, so the round trip does not rest on state kept within one process.
    run = phone.Run({program, "dec", "3", "dec", "18"});
    EXPECT_EQ(run.out, "dec 3: 1\ndec 18: 1\n");
    EXPECT_EQ(phone.ReadFile(main_file), main_original);
    EXPECT_EQ(phone.ReadFile(custom_file), custom_original);
  }
}

// Bit 0 of the direction word chooses: 3 encrypts, 2 decrypts.
TEST(SealkeepPhone, OnlyBitZeroOfTheDirectionCounts) {
  sim::Phone phone;
  const std::string path = FilePath(kProtectedEncryptedLid);
  const std::string original = Pattern(36);
  phone.WriteFile(path, original);
  sim::RunResult run = phone.Run({"sealkeep_probe_cipher", "pass", "3", "3"});
  EXPECT_EQ(run.out, "pass 3 3: 1\n");
  EXPECT_EQ(phone.ReadFile(path), Encrypted(original));
  // Clearing the log leaves only the second run's lines, which show direction 2 logged as 0.
  phone.ClearLog();
  run = phone.Run({"sealkeep_probe_cipher", "pass", "2", "3"});
  EXPECT_EQ(run.out, "pass 2 3: 1\n");
  EXPECT_EQ(phone.ReadFile(path), original);
  const std::vector<std::string> expected = {"Enc/Dnc(0) security file_lid : 3!!! \n",
                                             "NVM_GetCfgFileTableForSec : file_lid = 3\n",
                                             "ENC/DNC(0) Security done\n"};
  EXPECT_EQ(NvramLog(phone), expected);
}

TEST(SealkeepPhone, FailingHookWritesNothing) {
  sim::Phone phone;
  const std::string path = FilePath(kProtectedEncryptedLid);
  const std::string original = Pattern(100);
  phone.WriteFile(path, original);
  sim::RunOptions second_call_fails;
  // The second hook call of each process fails with -5; 100 bytes hold six whole blocks, so the
  // first block has already passed when the pass stops.
  second_call_fails.env = {"SEALKEEP_TEST_CIPHER_FAIL_AT=2"};
  for (const char* direction : {"enc", "dec"}) {
    SCOPED_TRACE(direction);
    phone.ClearLog();
    sim::RunResult run = phone.Run({"sealkeep_probe_cipher", direction, "3"}, second_call_fails);
    EXPECT_EQ(run.out, std::string(direction) + " 3: 0\n");
    std::vector<std::string> log = NvramLog(phone);
    ASSERT_EQ(log.size(), 3u);
    // The first two lines are the direction and table-lookup lines; the third carries the hook's
    // -5.
    EXPECT_EQ(log[2], std::string(direction) + " security failed(-5)\n");
    // The file still holds the original bytes, so a failed hook leaves nothing half written.
    EXPECT_EQ(phone.ReadFile(path), original);
  }
}

// The new image is written in one write; a file size limit cuts it short.
TEST(SealkeepPhone, FailedWriteKeepsTheOldContentsWhole) {
  sim::Phone phone;
  const std::string path = FilePath(kProtectedEncryptedLid);
  const std::string original = Pattern(4100);
  phone.WriteFile(path, original);
  sim::RunResult run =
      phone.Run({"sealkeep_probe_cipher", "--file-size-limit", "1000", "enc", "3"});
  EXPECT_EQ(run.out, "enc 3: 0\n");
  std::vector<std::string> log = NvramLog(phone);
  ASSERT_FALSE(log.empty());
  // The length is the last block's: 4100 bytes end in a 4-byte block.
  EXPECT_EQ(log.back(), "write file error,length(4),op_size(1000),file_offset(4100),Success\n");
  EXPECT_EQ(phone.ReadFile(path), original);
  // The old file is still whole, and no partial image or temporary file remains beside it.
  EXPECT_EQ(DirectoryOf(phone, kProtectedEncryptedLid),
            std::vector<std::string>{FileName(kProtectedEncryptedLid)});
}

}  // namespace
