// Station result files: which words remove which files, in which order, and
// that removal comes before the record is touched.
#include <limits.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "nvram_store.h"
#include "phone_fixture.h"

namespace {

using namespace stationkit_test;

// Checks that each result word removes its flag file and then its info file from the station
// directory before record 61 is opened. Other words remove nothing, only regular files with the
// exact name are removed, and removal still happens when NVRAM access or the directory fails.
// Watch uses inotify to put deletions and record opens into a single ordered list. The fixture
// rewrites the records and all eight files before each case, and Watch must be created after that
// reset so that only events from the run are seen.
const std::string kDirectory = "/mnt/vendor/nvcfg/";
// The files come in pairs, a flag file then its info file, one pair per result.
const std::vector<std::string> kAllStationFiles = {
    "MMI1.FLG", "mmi1_test_info.txt",     "FASTTEST.FLG", "fast_test_info.txt",
    "FULL.FLG", "mmicheck_test_info.txt", "PCBA.FLG",     "fqccheck_test_info.txt"};

// Records, in the order they happened, removals in the station file
// directory and opens of the product-information record.
class Watch {
 public:
  Watch(const std::string& directory, const std::string& record) {
    // Non-blocking, so Events can drain what is queued and return instead of waiting.
    fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    EXPECT_GE(fd_, 0);
    // Both watches share one descriptor, so deletions and opens come out together in the order
    // they happened.
    directory_ = inotify_add_watch(fd_, directory.c_str(), IN_DELETE);
    record_ = inotify_add_watch(fd_, record.c_str(), IN_OPEN);
    EXPECT_GE(directory_, 0) << directory;
    EXPECT_GE(record_, 0) << record;
  }
  ~Watch() { close(fd_); }

  // "delete <name>" and "open record" in order of arrival.
  std::vector<std::string> Events() {
    std::vector<std::string> events;
    alignas(inotify_event) char buffer[4096];
    ssize_t n;
    // When no events are queued, read returns -1 with EAGAIN, which ends the loop.
    while ((n = read(fd_, buffer, sizeof buffer)) > 0) {
      for (char* at = buffer; at < buffer + n;) {
        auto* event = reinterpret_cast<inotify_event*>(at);
        if (event->wd == directory_ && (event->mask & IN_DELETE))
          events.push_back(std::string("delete ") + event->name);
        else if (event->wd == record_ && (event->mask & IN_OPEN))
          events.push_back("open record");
        // Each event is followed by len bytes holding its name, so both are skipped to reach the
        // next event.
        at += sizeof(inotify_event) + event->len;
      }
    }
    return events;
  }

 private:
  int fd_ = -1;
  int directory_ = -1;
  int record_ = -1;
};

class StationkitStationFiles : public StationPhone {
 protected:
  void SetUp() override { Reset(); }

  void Reset() {
    WriteKnownRecords(phone_);
    // Each file's content is its own name.
    for (const std::string& name : kAllStationFiles) phone_.WriteFile(kDirectory + name, name);
  }

  std::vector<std::string> Remaining() {
    std::vector<std::string> left;
    for (const std::string& name : kAllStationFiles)
      if (phone_.FileExists(kDirectory + name)) left.push_back(name);
    return left;
  }

  std::vector<std::string> AllBut(const std::string& flag, const std::string& info) {
    std::vector<std::string> left;
    for (const std::string& name : kAllStationFiles)
      if (name != flag && name != info) left.push_back(name);
    return left;
  }
};

TEST_F(StationkitStationFiles, FlagFileThenInfoFileGoBeforeTheRecordIsOpened) {
  struct Case {
    const char* word;
    const char* flag;
    const char* info;
    std::string out;
  };
  const Case cases[] = {
      {"cmmi1", "MMI1.FLG", "mmi1_test_info.txt", "PASS\n"},
      {"cmmi2", "FASTTEST.FLG", "fast_test_info.txt", "PASS\n"},
      {"cmmi", "FULL.FLG", "mmicheck_test_info.txt", "PASS\n"},
      {"cfqcmt", "PCBA.FLG", "fqccheck_test_info.txt", "PASS\n"},
      {"qmmi", "FULL.FLG", "mmicheck_test_info.txt", "3\n"},
      {"qfqcmt", "PCBA.FLG", "fqccheck_test_info.txt", "7\n"},
  };
  // The host path of record 61 in the simulated phone's state, watched for opens.
  const std::string record = nvram_store::RecordPath(phone_.state_dir(), 61);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    // The previous case deleted files, so each case starts again from the full set.
    Reset();
    Watch watch(phone_.HostPath(kDirectory), record);
    EXPECT_EQ(Run({c.word}), c.out);
    EXPECT_EQ(Remaining(), AllBut(c.flag, c.info));
    std::vector<std::string> events = watch.Events();
    // Only the first three events must match; more events, such as further opens, may follow.
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(events.begin(), events.begin() + 3),
              (std::vector<std::string>{std::string("delete ") + c.flag,
                                        std::string("delete ") + c.info, "open record"}));
  }
}

TEST_F(StationkitStationFiles, OtherWordsAndRefusedCommandsRemoveNothing) {
  const std::vector<std::vector<std::string>> commands = {
      {"qmmi1"}, {"qmmi2"}, {"crunin"}, {"query"}, {"cmmi1", "a", "b", "c"}, {"CMMI"}};
  for (const std::vector<std::string>& args : commands) {
    Run(args);
    EXPECT_EQ(Remaining(), kAllStationFiles) << Joined(args);
  }
}

TEST_F(StationkitStationFiles, OnlyPlainFilesOfTheExactNameAreRemoved) {
  // The flag is replaced by a directory of the same name, and files with near names are added.
  // "cmmi1" must keep all of them but still remove the info file.
  phone_.RemoveFile(kDirectory + "MMI1.FLG");
  ASSERT_EQ(mkdir(phone_.HostPath(kDirectory + "MMI1.FLG").c_str(), 0755), 0);
  phone_.WriteFile(kDirectory + "mmi1.flg", "lower case");
  phone_.WriteFile(kDirectory + "MMI1.FLG.bak", "longer");

  EXPECT_EQ(Run({"cmmi1"}), "PASS\n");
  struct stat status {};
  EXPECT_EQ(stat(phone_.HostPath(kDirectory + "MMI1.FLG").c_str(), &status), 0);
  EXPECT_TRUE(S_ISDIR(status.st_mode));
  EXPECT_TRUE(phone_.FileExists(kDirectory + "mmi1.flg"));
  EXPECT_TRUE(phone_.FileExists(kDirectory + "MMI1.FLG.bak"));
  EXPECT_FALSE(phone_.FileExists(kDirectory + "mmi1_test_info.txt"));
}

TEST_F(StationkitStationFiles, RemovedEvenWhenTheRecordAccessFails) {
  phone_.AddNvramFault("61 deny");
  // Record 61 cannot be reached, yet the PCBA pair is still removed.
  EXPECT_EQ(Run({"cfqcmt"}), "write NVM_GetFileDesc failed\n");
  EXPECT_EQ(Remaining(), AllBut("PCBA.FLG", "fqccheck_test_info.txt"));
  // "qmmi" removes the FULL pair, and the PCBA pair is already gone, so only the MMI1 and FASTTEST
  // pairs remain.
  EXPECT_EQ(Run({"qmmi"}), "NVM_GetFileDesc failed\n");
  EXPECT_EQ(Remaining(), (std::vector<std::string>{"MMI1.FLG", "mmi1_test_info.txt",
                                                   "FASTTEST.FLG", "fast_test_info.txt"}));
}

TEST_F(StationkitStationFiles, UnlistableDirectoryIsReportedAndTheFlagStillCleared) {
  std::error_code ignored;
  // Without the directory, opendir fails twice, as err shows, yet "cmmi1" still reports PASS and
  // exits with 0.
  std::filesystem::remove_all(phone_.HostPath(kDirectory), ignored);
  sim::RunResult result = phone_.Run({"stationkit", "cmmi1"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "PASS\n");
  EXPECT_EQ(result.err, "opendir: No such file or directory\nopendir: No such file or directory\n");
  // Only byte 53 changes, from the '1' of "123" to '0'.
  EXPECT_EQ(phone_.ReadNvram(61), With(KnownProductRecord(), 53, Text("0")));
}

TEST_F(StationkitStationFiles, MissingFilesAreNoError) {
  for (const std::string& name : kAllStationFiles) phone_.RemoveFile(kDirectory + name);
  // Absent files write nothing to stderr.
  sim::RunResult result = phone_.Run({"stationkit", "cmmi"});
  EXPECT_EQ(result.out, "PASS\n");
  EXPECT_EQ(result.err, "");
}

}  // namespace
