// NVRAM service and backup on the simulated phone: record sizes, round trips
// between processes, the backup copy, and every failure a test can ask for.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/phone.h"

namespace {

// Hex text of a zeroed record, two characters per byte: Zeros(12) is 24 '0's, as the probe prints
// the data of a fresh 12-byte record.
std::string Zeros(size_t bytes) { return std::string(2 * bytes, '0'); }

std::vector<uint8_t> Bytes(std::initializer_list<uint8_t> list) { return list; }

// The 12 bytes of kImageBytes written as hex, exactly the size of record 18, so one write fills
// that record.
const char kImage[] = "78000000840300001b010000";  // 120, 900, 283
// What ReadNvram and ReadNvramBackup return for LID 18 once kImage is written and, for the backup,
// copied.
const std::vector<uint8_t> kImageBytes = {0x78, 0, 0, 0, 0x84, 0x03, 0, 0, 0x1b, 0x01, 0, 0};

TEST(PlatformNvram, FreshRecordsReadAsZerosOfTheirSize) {
  struct Record {
    int lid;
    size_t size;
  };
  // Each LID paired with the size the probe reports for it; the sizes differ, so both the printed
  // size and the phone's record length are checked for every entry.
  const Record records[] = {{1, 64}, {12, 12}, {18, 12}, {55, 512}, {61, 1024}};
  sim::Phone phone;
  for (const Record& r : records) {
    std::string lid = std::to_string(r.lid);
    auto run = phone.Run({"nvram_probe", "read", lid});
    ASSERT_EQ(run.status, 0) << run.err;
    // A good read prints the descriptor, size, count, bytes got, errno, the data as hex and the
    // close result, in that order.
    EXPECT_EQ(run.out, "read " + lid + ": desc ok size " + std::to_string(r.size) +
                           " count 1 got " + std::to_string(r.size) + " errno 0 data " +
                           Zeros(r.size) + " close 1\n");
    // The phone's own view of the untouched record matches what the program read.
    EXPECT_EQ(phone.ReadNvram(r.lid), std::vector<uint8_t>(r.size, 0)) << lid;
  }
}

TEST(PlatformNvram, WrittenRecordIsSeenByTheNextProcessAndThePhone) {
  sim::Phone phone;
  // The write step takes hex text; kImage's 24 characters give the 12 bytes the record holds, and
  // the probe reports "put 12".
  auto write = phone.Run({"nvram_probe", "write", "18", kImage});
  ASSERT_EQ(write.status, 0) << write.err;
  EXPECT_EQ(write.out, "write 18: desc ok size 12 count 1 put 12 errno 0 close 1\n");
  EXPECT_EQ(phone.ReadNvram(18), kImageBytes);
  EXPECT_EQ(phone.Run({"nvram_probe", "read", "18"}).out,
            std::string("read 18: desc ok size 12 count 1 got 12 errno 0 data ") + kImage +
                " close 1\n");
  // Records are separate: the write touched no other LID.
  EXPECT_EQ(phone.ReadNvram(12), std::vector<uint8_t>(12, 0));

  // A record the phone holds reads back in a program.
  phone.WriteNvram(12, Bytes({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
  // Data prints as two lowercase hex digits per byte, so 10 appears as "0a" and 12 as "0c".
  EXPECT_EQ(phone.Run({"nvram_probe", "read", "12"}).out,
            "read 12: desc ok size 12 count 1 got 12 errno 0 data 0102030405060708090a0b0c close 1\n");
}

TEST(PlatformNvram, BackupCopiesWhatWasWritten) {
  sim::Phone phone;
  // A backup with nothing written still reports 1.
  EXPECT_EQ(phone.Run({"nvram_probe", "backup"}).out, "backup 1\n");  // nothing written yet
  ASSERT_EQ(phone.Run({"nvram_probe", "write", "18", kImage}).status, 0);
  // An empty result means the backup holds no copy of the LID.
  EXPECT_TRUE(phone.ReadNvramBackup(18).empty());  // no copy until asked for

  EXPECT_EQ(phone.Run({"nvram_probe", "backup"}).out, "backup 1\n");
  EXPECT_EQ(phone.ReadNvramBackup(18), kImageBytes);

  // A later write changes the record, not the copy, until the next backup.
  ASSERT_EQ(phone.Run({"nvram_probe", "write", "18", Zeros(12)}).status, 0);
  // The zeroing write has not reached the copy.
  EXPECT_EQ(phone.ReadNvramBackup(18), kImageBytes);
  EXPECT_EQ(phone.Run({"nvram_probe", "backup"}).out, "backup 1\n");
  EXPECT_EQ(phone.ReadNvramBackup(18), std::vector<uint8_t>(12, 0));
}

// With LID 12 under "deny", its close prints 0 as its first figure where LID 18 prints 1.
TEST(PlatformNvram, CloseHandsBackTheIdentityOnce) {
  sim::Phone phone;
  phone.AddNvramFault("12 deny");
  auto run = phone.Run({"nvram_probe", "close", "18", "close", "12"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "close 18: 1 0\nclose 12: 0 0\n");
}

// One run per case: the rule given to AddNvramFault, the probe steps after its name, and the whole
// expected output.
struct FaultCase {
  const char* rule;
  std::vector<std::string> steps;
  std::string out;
};

TEST(PlatformNvram, FaultRulesReachEveryFailurePath) {
  const std::string image = kImage;
  // A denied LID prints desc -1 and no close; "unreadable" and "unwritable" print -1 with errno 9;
  // "short" reads 6 of 12 bytes, the first 12 hex characters of kImage; the size and count rules
  // change only the reported figures.
  const FaultCase cases[] = {
      {"18 deny", {"read", "18", "write", "18", image},
       "read 18: desc -1 size 0 count 0\nwrite 18: desc -1 size 0 count 0\n"},
      {"18 unreadable", {"read", "18", "write", "18", image},
       "read 18: desc ok size 12 count 1 got -1 errno 9 data  close 1\n"
       "write 18: desc ok size 12 count 1 put 12 errno 0 close 1\n"},
      {"18 unwritable", {"write", "18", image, "read", "18"},
       "write 18: desc ok size 12 count 1 put -1 errno 9 close 1\n"
       "read 18: desc ok size 12 count 1 got 12 errno 0 data " + Zeros(12) + " close 1\n"},
      {"18 short", {"write", "18", image, "read", "18"},
       "write 18: desc ok size 12 count 1 put 12 errno 0 close 1\n"
       "read 18: desc ok size 12 count 1 got 6 errno 0 data 780000008403 close 1\n"},
      {"18 size 24", {"read", "18"},
       "read 18: desc ok size 24 count 1 got 12 errno 0 data " + Zeros(12) + " close 1\n"},
      {"18 count 3", {"read", "18"},
       "read 18: desc ok size 12 count 3 got 12 errno 0 data " + Zeros(12) + " close 1\n"},
      {"backup fail", {"write", "18", image, "backup"},
       "write 18: desc ok size 12 count 1 put 12 errno 0 close 1\nbackup 0\n"},
      // A rule names one LID only.
      {"12 deny", {"read", "18"},
       "read 18: desc ok size 12 count 1 got 12 errno 0 data " + Zeros(12) + " close 1\n"},
  };
  for (const FaultCase& c : cases) {
    // A fresh phone per case, so no rule or written record carries over.
    sim::Phone phone;
    phone.AddNvramFault(c.rule);
    std::vector<std::string> argv = {"nvram_probe"};
    argv.insert(argv.end(), c.steps.begin(), c.steps.end());
    auto run = phone.Run(argv);
    EXPECT_EQ(run.status, 0) << c.rule << ": " << run.err;
    EXPECT_EQ(run.out, c.out) << c.rule;
  }
}

TEST(PlatformNvram, FailedBackupLeavesTheOldCopy) {
  sim::Phone phone;
  ASSERT_EQ(phone.Run({"nvram_probe", "write", "18", kImage, "backup"}).status, 0);
  // Added only after the first backup, so that copy of kImage exists.
  phone.AddNvramFault("backup fail");
  EXPECT_EQ(phone.Run({"nvram_probe", "write", "18", Zeros(12), "backup"}).out,
            "write 18: desc ok size 12 count 1 put 12 errno 0 close 1\nbackup 0\n");
  EXPECT_EQ(phone.ReadNvramBackup(18), kImageBytes);
  // The write itself still landed although the backup failed.
  EXPECT_EQ(phone.ReadNvram(18), std::vector<uint8_t>(12, 0));
}

TEST(PlatformNvram, UnknownLidsAreRefused) {
  sim::Phone phone;
  // LIDs 7, 0, -1 and 4096 are each refused with desc -1, yet the run goes on through every step
  // and exits 0.
  auto run = phone.Run({"nvram_probe", "read", "7", "write", "0", "00", "read", "-1", "read", "4096"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out,
            "read 7: desc -1 size 0 count 0\nwrite 0: desc -1 size 0 count 0\n"
            "read -1: desc -1 size 0 count 0\nread 4096: desc -1 size 0 count 0\n");
}

}  // namespace
