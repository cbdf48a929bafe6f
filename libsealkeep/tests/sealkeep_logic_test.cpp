// The library's logic without a phone: table look-ups, the boot-mode rule,
// and the file pass over files in a temporary directory.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "file_pass.h"
#include "nvram_tables.h"
#include "write_permission.h"

namespace sealkeep {
namespace {

// Copies the path into a zeroed entry and stops one byte short of the field, so the last byte
// stays NUL and a longer path is cut rather than left unterminated.
NvramFileEntry FileEntry(const std::string& path) {
  NvramFileEntry entry{};
  strncpy(entry.path, path.c_str(), sizeof entry.path - 1);
  return entry;
}

// LID 3 appears at indexes 1 and 2, so the search must return the first. LID -4 sits at index 3:
// it is found with a count of 4, missed with a count of 3, and a count of -1 searches nothing.
TEST(SealkeepTables, FirstProtectEntryOfALidDecides) {
  const NvramProtectEntry protect[] = {{2, 1, 0, {}}, {3, 1, 1, {}}, {3, 0, 0, {}}, {-4, 0, 1, {}}};
  NvramTables tables;
  tables.protect = protect;
  tables.protect_count = 4;
  EXPECT_EQ(FindProtectEntry(tables, 3), &protect[1]);
  EXPECT_EQ(FindProtectEntry(tables, -4), &protect[3]);
  EXPECT_EQ(FindProtectEntry(tables, 7), nullptr);
  tables.protect_count = 3;
  EXPECT_EQ(FindProtectEntry(tables, -4), nullptr) << "entries past the count are not searched";
  tables.protect_count = -1;
  EXPECT_EQ(FindProtectEntry(tables, 2), nullptr);
}

TEST(SealkeepTables, LidToFilePath) {
  const NvramFileEntry main_files[] = {FileEntry("/m/0"), FileEntry("/m/1"), FileEntry("/m/2")};
  const NvramFileEntry custom_files[] = {FileEntry("/c/0"), FileEntry("/c/1")};
  NvramFileEntry unterminated{};
  memset(&unterminated, 'x', sizeof unterminated);
  const NvramFileEntry custom_unterminated[] = {unterminated};

  struct Case {
    const char* name;
    int32_t file_count, custom_count, custom_begin;
    const NvramFileEntry* custom;
    int32_t lid;
    PathLookup status;
    const char* path;
  };
  // Traces: with 3 main LIDs and a custom start of 3, LID 3 maps to custom index 0 ("/c/0") and
  // LID 5 equals the total of 3 + 2, so it is over the maximum. LID -1 falls in the main range at
  // index -1. With a gap (start 4), LID 3 is main index 3, one past a count of 3. With an overlap
  // (start 1), LID 4 is custom index 3, past a count of 2.
  const Case cases[] = {
      {"main first", 3, 2, 3, custom_files, 0, PathLookup::kFound, "/m/0"},
      {"main last", 3, 2, 3, custom_files, 2, PathLookup::kFound, "/m/2"},
      {"custom first", 3, 2, 3, custom_files, 3, PathLookup::kFound, "/c/0"},
      {"custom last", 3, 2, 3, custom_files, 4, PathLookup::kFound, "/c/1"},
      {"equal to total", 3, 2, 3, custom_files, 5, PathLookup::kOverMaximum, nullptr},
      {"above total", 3, 2, 3, custom_files, 900, PathLookup::kOverMaximum, nullptr},
      {"negative", 3, 2, 3, custom_files, -1, PathLookup::kNoFileEntry, nullptr},
      // Custom range starting past the main table: LID 3 is in neither.
      {"gap between ranges", 3, 2, 4, custom_files, 3, PathLookup::kNoFileEntry, nullptr},
      // Custom range starting inside the main table: LID 4 would be custom entry 3.
      {"overlapping ranges", 3, 2, 1, custom_files, 4, PathLookup::kNoFileEntry, nullptr},
      {"path without end", 3, 1, 3, custom_unterminated, 3, PathLookup::kNoFileEntry, nullptr},
  };
  for (const Case& c : cases) {
    NvramTables tables;
    tables.files = main_files;
    tables.file_count = c.file_count;
    tables.custom_files = c.custom;
    tables.custom_file_count = c.custom_count;
    tables.custom_begin_lid = c.custom_begin;
    FilePathResult result = LookupFilePath(tables, c.lid);
    EXPECT_EQ(result.status, c.status) << c.name;
    // The counts here are small, so the total is their plain sum; the clamp at the largest int32_t
    // never applies.
    EXPECT_EQ(result.total, c.file_count + c.custom_count) << c.name;
    // Only found cases carry a path; the others are judged by status alone.
    if (c.path != nullptr) {
      ASSERT_NE(result.path, nullptr) << c.name;
      EXPECT_STREQ(result.path, c.path) << c.name;
    }
  }
}

// The platform view must carry the exported globals as they are, pointer for pointer and count for
// count.
TEST(SealkeepTables, PlatformTablesAreTheExportedOnes) {
  NvramTables tables = PlatformTables();
  EXPECT_EQ(tables.protect, g_akCFG_File_Protect);
  EXPECT_EQ(tables.protect_count, g_i4CFG_File_Protect_Count);
  EXPECT_EQ(tables.files, g_akCFG_File);
  EXPECT_EQ(tables.file_count, g_i4CFG_File_Count);
  EXPECT_EQ(tables.custom_files, g_akCFG_File_Custom);
  EXPECT_EQ(tables.custom_file_count, g_i4CFG_File_Custom_Count);
  EXPECT_EQ(tables.custom_begin_lid, iCustomBeginLID);
}

// Only '1' and '5' must open all writes; newline, space, a letter and NUL are included as other
// bytes the boot-mode file could hold.
TEST(SealkeepBootMode, OnlyOneAndFiveOpenAllWrites) {
  EXPECT_TRUE(BootModeAllowsAllWrites('1'));
  EXPECT_TRUE(BootModeAllowsAllWrites('5'));
  for (char other : {'0', '2', '4', '6', '9', '\n', ' ', 'a', '\0'}) {
    EXPECT_FALSE(BootModeAllowsAllWrites(other)) << static_cast<int>(other);
  }
}

// A cipher whose effect is visible and whose calls are counted: adds 1 to
// each byte on encryption, subtracts 1 on decryption, and fails with -7 at
// call number g_fail_at.
int g_calls = 0;
// Zero never matches, because the count is at least 1 after the increment, so by default the
// cipher never fails.
int g_fail_at = 0;
int32_t CountingTransform(unsigned char* block, int delta) {
  // The call is counted before the failure check, so the failing call shows in g_calls.
  ++g_calls;
  if (g_calls == g_fail_at) return -7;
  for (size_t i = 0; i < kCipherBlockSize; ++i) block[i] = static_cast<unsigned char>(block[i] + delta);
  return 0;
}
int32_t PlusOne(unsigned char* block) { return CountingTransform(block, 1); }
int32_t MinusOne(unsigned char* block) { return CountingTransform(block, -1); }

// Byte i is i * 7 + 3 truncated to a char (3, 10, 17, ...), so neighbouring bytes differ and a
// shift of one byte is visible.
std::string Pattern(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7 + 3);
  return bytes;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream contents;
  contents << in.rdbuf();
  return contents.str();
}

void WriteAll(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

class SealkeepFilePass : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each test gets its own fresh directory, so leftover files from another test cannot be
    // mistaken for a temporary file left by the pass.
    std::string templ = ::testing::TempDir() + "sealkeep_test_XXXXXX";
    ASSERT_NE(mkdtemp(templ.data()), nullptr);
    dir_ = templ;
    // File entries of the tables hold paths of up to 63 bytes.
    ASSERT_LT(dir_.size() + sizeof "/file_03", sizeof NvramFileEntry{}.path);
    file_ = dir_ + "/file_03";
    // The cipher counters are globals shared by every test, so each test starts them from zero.
    g_calls = 0;
    g_fail_at = 0;
  }
  void TearDown() override {
    // Only the top level is cleared, which is enough because the pass creates its temporary file
    // beside the original.
    for (const std::string& name : Entries()) unlink((dir_ + "/" + name).c_str());
    rmdir(dir_.c_str());
  }
  // Lists the names in the test directory other than "." and ".."; a single "file_03" proves no
  // temporary file was left behind.
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    DIR* dir = opendir(dir_.c_str());
    if (dir == nullptr) return names;
    while (dirent* entry = readdir(dir)) {
      if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0) names.push_back(entry->d_name);
    }
    closedir(dir);
    return names;
  }
  std::string dir_;
  std::string file_;
};

TEST_F(SealkeepFilePass, WholeBlocksGoThroughTheCipherAndAShortTailStays) {
  // Traces: 0 bytes gives 0 calls; 20 bytes gives 1 call and a 4-byte tail; 33 gives 2 calls and 1
  // byte kept; 4096 gives 256 calls.
  for (size_t size : {0u, 4u, 16u, 20u, 33u, 4096u}) {
    SCOPED_TRACE(size);
    g_calls = 0;
    std::string original = Pattern(size);
    WriteAll(file_, original);
    ASSERT_EQ(PassFile(file_.c_str(), true, PlusOne), 1);
    EXPECT_EQ(g_calls, static_cast<int>(size / kCipherBlockSize));
    std::string expected = original;
    // size / 16 * 16 rounds down to whole blocks, e.g. 33 becomes 32, so only those bytes are
    // expected to change.
    for (size_t i = 0; i < size / kCipherBlockSize * kCipherBlockSize; ++i) ++expected[i];
    EXPECT_EQ(ReadAll(file_), expected);
    // Decryption with the opposite hook must restore the original exactly, the untouched tail
    // included.
    ASSERT_EQ(PassFile(file_.c_str(), false, MinusOne), 1);
    EXPECT_EQ(ReadAll(file_), original);
    EXPECT_EQ(Entries(), std::vector<std::string>{"file_03"}) << "nothing left beside the file";
  }
}

TEST_F(SealkeepFilePass, FailingCipherWritesNothing) {
  std::string original = Pattern(64);
  WriteAll(file_, original);
  // With 64 bytes there are 4 blocks. Blocks 1 and 2 change only the in-memory image, the third
  // fails, and the fourth is never reached.
  g_fail_at = 3;
  EXPECT_EQ(PassFile(file_.c_str(), true, PlusOne), 0);
  EXPECT_EQ(g_calls, 3) << "the pass stops at the failing block";
  // The failure stops the pass before the replace step, so the file on disk is unchanged.
  EXPECT_EQ(ReadAll(file_), original);
  EXPECT_EQ(Entries(), std::vector<std::string>{"file_03"});
}

TEST_F(SealkeepFilePass, MissingFileFails) {
  // The file is opened without O_CREAT, so the open fails before any read or cipher call.
  EXPECT_EQ(PassFile(file_.c_str(), true, PlusOne), 0);
  EXPECT_EQ(g_calls, 0);
  EXPECT_TRUE(Entries().empty()) << "the pass never creates the file";
}

TEST_F(SealkeepFilePass, KeepsModeOwnerAndSymbolicLinks) {
  std::string original = Pattern(32);
  WriteAll(file_, original);
  // Only root may give a file to other IDs, so root uses arbitrary IDs while other users keep
  // their own, for which chown succeeds.
  uid_t owner = geteuid() == 0 ? 1234 : geteuid();
  gid_t group = geteuid() == 0 ? 4321 : getegid();
  ASSERT_EQ(chown(file_.c_str(), owner, group), 0);
  ASSERT_EQ(chmod(file_.c_str(), 0640), 0);
  std::string link = dir_ + "/link_03";
  ASSERT_EQ(symlink("file_03", link.c_str()), 0);

  // The pass is given the link; the path is resolved first, so the rename replaces file_03 and the
  // link itself is left in place.
  ASSERT_EQ(PassFile(link.c_str(), true, PlusOne), 1);

  struct stat status {};
  ASSERT_EQ(lstat(link.c_str(), &status), 0);
  EXPECT_TRUE(S_ISLNK(status.st_mode)) << "the link still names the file";
  ASSERT_EQ(stat(file_.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0640u);
  EXPECT_EQ(status.st_uid, owner);
  EXPECT_EQ(status.st_gid, group);
  EXPECT_NE(ReadAll(file_), original);
}

// A file size limit makes the one write of the new image come up short.
TEST_F(SealkeepFilePass, ShortWriteLeavesTheOldContentsWhole) {
  std::string original = Pattern(4096);
  WriteAll(file_, original);
  // The limit and the ignored signal are set in a child, so they do not touch the test process.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // With SIGXFSZ ignored, a write past the limit returns short or fails instead of killing the
    // process; 4096 bytes exceeds the 1000-byte limit.
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{1000, 1000};
    setrlimit(RLIMIT_FSIZE, &limit);
    // The exit status carries the result: 0 means PassFile reported failure, as the parent
    // expects.
    _exit(PassFile(file_.c_str(), true, PlusOne) == 0 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the failed write is reported";
  EXPECT_EQ(ReadAll(file_), original);
  EXPECT_EQ(Entries(), std::vector<std::string>{"file_03"});
}

// The file shrinks after its size was taken: the blocks before the point
// where the data ran out still reach the cipher, the log names the block
// where it ran out with the bytes it got, and the file stays as it now is.
off_t g_shrink_to = 0;
// Truncates through the pass's own descriptor after fstat took the size and before the read, so
// the read runs out early.
void Shrink(int fd) { ASSERT_EQ(ftruncate(fd, g_shrink_to), 0); }

TEST_F(SealkeepFilePass, FileShrinkingBeforeTheReadFailsAtTheBlockWhereDataRanOut) {
  struct Case {
    size_t size;
    off_t shrink_to;
    int cipher_calls;
    const char* log;
  };
  // Traces for 70 bytes cut to 37: blocks at 0 and 16 fit, and the block at 32 needs 16 bytes but
  // gets 5. Cut to 66: four whole blocks pass, and the tail at 64 has length 6 and gets 2. Cut to
  // 0: the read returns 0 with errno cleared, so op_size is 0, not -1.
  const Case cases[] = {
      {70, 37, 2, "read file error,length(16),op_size(5),Success\n"},
      {70, 32, 2, "read file error,length(16),op_size(0),Success\n"},
      {70, 66, 4, "read file error,length(6),op_size(2),Success\n"},
      {70, 0, 0, "read file error,length(16),op_size(0),Success\n"},
      {4096, 4095, 255, "read file error,length(16),op_size(15),Success\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shrink_to);
    g_calls = 0;
    g_shrink_to = c.shrink_to;
    std::string original = Pattern(c.size);
    WriteAll(file_, original);
    ::testing::internal::CaptureStderr();
    int32_t result = PassFile(file_.c_str(), true, PlusOne, Shrink);
    std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(g_calls, c.cipher_calls);
    EXPECT_NE(log.find(c.log), std::string::npos) << log;
    EXPECT_EQ(log.find("Security done"), std::string::npos) << log;
    // No replace happened, so the file keeps its truncated contents.
    EXPECT_EQ(ReadAll(file_), original.substr(0, static_cast<size_t>(c.shrink_to)));
    EXPECT_EQ(Entries(), std::vector<std::string>{"file_03"});
  }
}

TEST_F(SealkeepFilePass, TableDecidesWhetherAndWhichWay) {
  const NvramFileEntry files[] = {FileEntry(file_), FileEntry(file_), FileEntry(dir_ + "/none")};
  // The third field is the encrypt flag. LID 0 encrypts; LID 1 has it clear; LID 2 points at a
  // missing file; LID 3 equals the total of 3 + 0; LID -1 maps to main index -1.
  const NvramProtectEntry protect[] = {
      {0, 1, 1, {}}, {1, 1, 0, {}}, {2, 0, 1, {}}, {3, 0, 1, {}}, {-1, 0, 1, {}}};
  NvramTables tables;
  tables.protect = protect;
  tables.protect_count = 5;
  tables.files = files;
  tables.file_count = 3;
  tables.custom_begin_lid = 3;
  BlockCiphers ciphers{PlusOne, MinusOne};
  std::string original = Pattern(20);
  WriteAll(file_, original);

  EXPECT_EQ(EncDncFile(tables, 1, true, ciphers), 1) << "encrypt flag clear";
  EXPECT_EQ(EncDncFile(tables, 7, true, ciphers), 1) << "not in the table";
  // Both calls return 1 before any file is opened, so no cipher call happens.
  EXPECT_EQ(g_calls, 0);
  EXPECT_EQ(ReadAll(file_), original);

  EXPECT_EQ(EncDncFile(tables, 2, true, ciphers), 0) << "file missing";
  EXPECT_EQ(EncDncFile(tables, 3, true, ciphers), 0) << "LID over the maximum";
  EXPECT_EQ(EncDncFile(tables, -1, true, ciphers), 0) << "negative LID";
  // Each failure happens at the table look-up or at the open, before the cipher.
  EXPECT_EQ(g_calls, 0);

  ASSERT_EQ(EncDncFile(tables, 0, true, ciphers), 1);
  std::string expected = original;
  // 20 bytes holds one whole block; only its 16 bytes change, and the 4-byte tail stays.
  for (size_t i = 0; i < 16; ++i) ++expected[i];
  EXPECT_EQ(ReadAll(file_), expected) << "encrypt takes the encrypt hook";
  ASSERT_EQ(EncDncFile(tables, 0, false, ciphers), 1);
  EXPECT_EQ(ReadAll(file_), original) << "decrypt takes the decrypt hook";
}

}  // namespace
}  // namespace sealkeep
