// The phone's own getprop, setprop and logcat, run on the simulated phone
// as a station runs them after `adb shell`.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>

#include <memory>
#include <string>
#include <vector>

#include "log_file.h"
#include "sim/phone.h"

namespace {

int Pid(const sim::RunResult& run) { return std::stoi(run.out); }

// The phone's programs inherit the zone; 5:30 ahead of UTC shows a time
// printed in UTC instead of local time.
class PhoneCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* old = getenv("TZ");
    saved_ = old ? std::make_unique<std::string>(old) : nullptr;
    setenv("TZ", "IST-5:30", 1);
    tzset();
  }
  void TearDown() override {
    if (saved_) setenv("TZ", saved_->c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }

  // "MM-DD HH:MM:SS.mmm" of a stored entry in the zone above.
  static std::string LocalTime(const log_file::Entry& entry) {
    time_t shifted = static_cast<time_t>(entry.seconds) + 5 * 3600 + 30 * 60;
    tm parts{};
    gmtime_r(&shifted, &parts);
    char text[32];
    snprintf(text, sizeof text, "%02d-%02d %02d:%02d:%02d.%03d", parts.tm_mon + 1, parts.tm_mday, parts.tm_hour,
             parts.tm_min, parts.tm_sec, entry.nanoseconds / 1000000);
    return text;
  }

  std::vector<log_file::Entry> Stored() const { return log_file::Read(phone_.state_dir() + "/log"); }

  sim::Phone phone_;
  std::unique_ptr<std::string> saved_;
};

TEST_F(PhoneCommands, AreOnThePhonesPath) {
  auto run = phone_.Run({"sh", "-c", "for c in getprop setprop logcat; do command -v $c; done; echo \"$PATH\""});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out.substr(0, run.out.find("/vendor/bin:") + 12),
            "/system/bin/getprop\n/system/bin/setprop\n/system/bin/logcat\n/system/bin:/vendor/bin:");
  // The phone's /vendor/bin comes before the host's folders.
  phone_.WriteFile("/vendor/bin/ls", "#!/bin/sh\necho vendor ls\n");
  ASSERT_EQ(chmod(phone_.HostPath("/vendor/bin/ls").c_str(), 0755), 0);
  EXPECT_EQ(phone_.Run({"sh", "-c", "ls"}).out, "vendor ls\n");
  EXPECT_EQ(phone_.Run({"ls"}).out, "vendor ls\n");
}

TEST_F(PhoneCommands, GetpropListsEveryPropertySortedAndReadsOne) {
  const std::string long_key = "vendor.t." + std::string(246, 'k');  // 255 characters
  phone_.SetProperty("vendor.b", "two words");
  phone_.SetProperty("persist.a", "1");
  phone_.SetProperty("vendor.empty", "");
  ASSERT_EQ(phone_.Run({"setprop", long_key, "v"}).status, 0);
  auto all = phone_.Run({"getprop"});
  EXPECT_EQ(all.status, 0) << all.err;
  EXPECT_EQ(all.out, "[persist.a]: [1]\n[vendor.b]: [two words]\n[vendor.empty]: []\n[" + long_key + "]: [v]\n");

  const struct {
    std::vector<std::string> argv;
    int status;
    std::string out;
  } cases[] = {
      {{"getprop", "vendor.b"}, 0, "two words\n"},
      {{"getprop", long_key}, 0, "v\n"},
      {{"getprop", "vendor.absent"}, 0, "\n"},
      {{"getprop", "vendor.absent", "dflt"}, 0, "dflt\n"},
      {{"getprop", "vendor.empty", "dflt"}, 0, "dflt\n"},
      {{"getprop", "vendor.b", "dflt"}, 0, "two words\n"},
      {{"getprop", "../escape"}, 0, "\n"},
      {{"getprop", "a", "b", "c"}, 1, ""},
  };
  for (const auto& c : cases) {
    auto run = phone_.Run(c.argv);
    EXPECT_EQ(run.status, c.status) << c.argv[1];
    EXPECT_EQ(run.out, c.out) << c.argv[1];
  }
}

TEST_F(PhoneCommands, SetpropFollowsThePropertyRules) {
  const std::string too_long_key = "vendor.t." + std::string(247, 'k');
  const struct {
    const char* what;
    std::vector<std::string> argv;
    int status;
    std::string err;
  } cases[] = {
      {"set", {"setprop", "vendor.t.x", "1"}, 0, ""},
      {"set again", {"setprop", "vendor.t.x", "2"}, 0, ""},
      {"ro. the first time", {"setprop", "ro.t.serial", "first"}, 0, ""},
      {"ro. again", {"setprop", "ro.t.serial", "second"}, 1,
       "setprop: failed to set property 'ro.t.serial' to 'second'\n"},
      {"value of 92 bytes", {"setprop", "vendor.t.y", std::string(92, 'v')}, 1,
       "setprop: failed to set property 'vendor.t.y' to '" + std::string(92, 'v') + "'\n"},
      {"key of 256 characters", {"setprop", too_long_key, "v"}, 1,
       "setprop: failed to set property '" + too_long_key + "' to 'v'\n"},
      {"bad key", {"setprop", "a/b", "v"}, 1, "setprop: failed to set property 'a/b' to 'v'\n"},
      {"no value", {"setprop", "vendor.t.z"}, 1, "usage: setprop NAME VALUE\n"},
  };
  for (const auto& c : cases) {
    auto run = phone_.Run(c.argv);
    EXPECT_EQ(run.status, c.status) << c.what;
    EXPECT_EQ(run.err, c.err) << c.what;
  }
  EXPECT_EQ(phone_.Run({"getprop"}).out, "[ro.t.serial]: [first]\n[vendor.t.x]: [2]\n");
}

TEST_F(PhoneCommands, LogcatPrintsTheLogInEachFormatWithLocalWallClockTimes) {
  time_t before = time(nullptr);
  auto run = phone_.Run({"log_probe", "4", "calibrix", "hello\ntwo lines\n", "3", "probe", "x", "6", "", "no tag"});
  auto threads = phone_.Run({"log_probe", "threads"});
  time_t after = time(nullptr);
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_EQ(threads.status, 0) << threads.err;
  auto stored = Stored();
  ASSERT_EQ(stored.size(), 5u);
  for (const log_file::Entry& entry : stored) {
    EXPECT_GE(entry.seconds, before);
    EXPECT_LE(entry.seconds, after);
  }
  char ids[64];
  snprintf(ids, sizeof ids, " %5d %5d ", Pid(run), Pid(run));
  std::string first = ids;
  snprintf(ids, sizeof ids, " %5d %5d ", Pid(threads), Pid(threads));
  std::string main_thread = ids;
  snprintf(ids, sizeof ids, " %5d %5d ", Pid(threads), stored[4].tid);
  std::string second_thread = ids;
  const std::string threadtime = "--------- beginning of main\n" +                              //
                                 LocalTime(stored[0]) + first + "I calibrix: hello\n" +          //
                                 LocalTime(stored[0]) + first + "I calibrix: two lines\n" +      //
                                 LocalTime(stored[1]) + first + "D probe   : x\n" +              //
                                 LocalTime(stored[2]) + first + "E         : no tag\n" +         //
                                 LocalTime(stored[3]) + main_thread + "I probe   : main\n" +     //
                                 LocalTime(stored[4]) + second_thread + "I probe   : second\n";
  char pid[16];
  snprintf(pid, sizeof pid, "(%5d): ", Pid(run));
  const std::string brief = std::string("--------- beginning of main\n") +  //
                            "I/calibrix" + pid + "hello\n" + "I/calibrix" + pid + "two lines\n";
  char threads_pid[16];
  snprintf(threads_pid, sizeof threads_pid, "(%5d): ", Pid(threads));
  const std::string time_format = "--------- beginning of main\n" + LocalTime(stored[1]) + " D/probe   " + pid + "x\n" +
                                  LocalTime(stored[3]) + " I/probe   " + threads_pid + "main\n" +
                                  LocalTime(stored[4]) + " I/probe   " + threads_pid + "second\n";

  const struct {
    std::vector<std::string> argv;
    std::string out;
  } cases[] = {
      {{"logcat", "-d"}, threadtime},
      {{"logcat", "-d", "-v", "threadtime"}, threadtime},
      {{"logcat", "-d", "-v", "brief", "calibrix:I", "*:S"}, brief},
      {{"logcat", "-dvbrief", "calibrix:I *:S"}, brief},  // a filter typed in quotes
      {{"logcat", "-d", "-s", "-v", "brief", "calibrix"}, brief},
      {{"logcat", "-d", "-v", "time", "probe:D", "*:S"}, time_format},
      {{"logcat", "-d", "probe:I", "*:W"}, threadtime.substr(0, 28) + LocalTime(stored[2]) + first + "E         : no tag\n" +
                                               LocalTime(stored[3]) + main_thread + "I probe   : main\n" +
                                               LocalTime(stored[4]) + second_thread + "I probe   : second\n"},
      {{"logcat", "-d", "nobody:V", "*:S"}, ""},
  };
  for (const auto& c : cases) {
    auto result = phone_.Run(c.argv);
    EXPECT_EQ(result.status, 0) << ::testing::PrintToString(c.argv) << result.err;
    EXPECT_EQ(result.out, c.out) << ::testing::PrintToString(c.argv);
  }
}

TEST_F(PhoneCommands, LogcatClearsTheLog) {
  ASSERT_EQ(phone_.Run({"log_probe", "4", "t", "before"}).status, 0);
  auto clear = phone_.Run({"logcat", "-c"});
  EXPECT_EQ(clear.status, 0) << clear.err;
  EXPECT_EQ(phone_.Run({"logcat", "-d"}).out, "");
  EXPECT_TRUE(phone_.Log().empty());
  ASSERT_EQ(phone_.Run({"log_probe", "4", "t", "after"}).status, 0);
  ASSERT_EQ(phone_.Log().size(), 1u);
  EXPECT_EQ(phone_.Log()[0].message, "after");
}

// Without -d logcat keeps printing new entries, also after another process
// cleared the log.
TEST_F(PhoneCommands, LogcatFollowsNewEntriesAcrossAClear) {
  const char* script =
      "out=$(mktemp); logcat -v brief > \"$out\" & follower=$!\n"
      "wait_for() { i=0; until grep -q \"$1\" \"$out\" || [ $i -ge 100000 ]; do i=$((i+1)); done; }\n"
      "log_probe 4 t first >/dev/null; wait_for first\n"
      "logcat -c; log_probe 4 t second >/dev/null; wait_for second\n"
      "kill $follower; wait $follower; sed 's/( *[0-9]*)/(pid)/' \"$out\"; rm -f \"$out\"\n";
  auto run = phone_.Run({"sh", "-c", script});
  EXPECT_EQ(run.out, "--------- beginning of main\nI/t       (pid): first\nI/t       (pid): second\n") << run.err;
}

TEST_F(PhoneCommands, LogcatRefusesWhatItDoesNotKnow) {
  const struct {
    std::vector<std::string> argv;
    std::string first_line;
  } cases[] = {
      {{"logcat", "-d", "-v", "long"}, "logcat: unknown format \"long\""},
      {{"logcat", "-d", "-v"}, "logcat: unknown format \"\""},
      {{"logcat", "-x"}, "logcat: unknown option -x"},
      {{"logcat", "-d", "calibrix:Q"}, "logcat: invalid filter expression \"calibrix:Q\""},
  };
  for (const auto& c : cases) {
    auto run = phone_.Run(c.argv);
    EXPECT_EQ(run.status, 1) << c.first_line;
    EXPECT_EQ(run.err.substr(0, run.err.find('\n')), c.first_line);
    EXPECT_EQ(run.out, "") << c.first_line;
  }
}

}  // namespace
