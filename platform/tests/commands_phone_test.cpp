// The phone's own getprop, setprop, logcat and log, run on the simulated phone
// as a station runs them after `adb shell`.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>

#include <memory>
#include <string>
#include <vector>

#include "log_file.h"
#include "sim/phone.h"

namespace {

// std::stoi stops at the newline, so an output of "4321\n" gives 4321; the test reads a run's
// first number as its process id.
int Pid(const sim::RunResult& run) { return std::stoi(run.out); }

// The phone's programs inherit the zone; 5:30 ahead of UTC shows a time
// printed in UTC instead of local time.
class PhoneCommands : public ::testing::Test {
 protected:
  // Sets the zone both for this process and in the environment that the phone's programs inherit,
  // and tzset makes this process's local-time calls use it. The old value is kept so TearDown can
  // restore it, or unset TZ if there was none.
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
    // Adds the 5:30 offset by hand and formats with gmtime_r, so the expected text does not depend
    // on local-time conversion. Milliseconds are truncated: 7999999 ns prints as .007.
    time_t shifted = static_cast<time_t>(entry.seconds) + 5 * 3600 + 30 * 60;
    tm parts{};
    gmtime_r(&shifted, &parts);
    char text[32];
    snprintf(text, sizeof text, "%02d-%02d %02d:%02d:%02d.%03d", parts.tm_mon + 1, parts.tm_mday, parts.tm_hour,
             parts.tm_min, parts.tm_sec, entry.nanoseconds / 1000000);
    return text;
  }

  // Reads the stored log file directly from the state directory rather than through logcat.
  std::vector<log_file::Entry> Stored() const { return log_file::Read(phone_.state_dir() + "/log"); }

  // gtest builds a fresh fixture for each test, so each test gets its own sim::Phone object.
  sim::Phone phone_;
  std::unique_ptr<std::string> saved_;
};

TEST_F(PhoneCommands, AreOnThePhonesPath) {
  auto run = phone_.Run({"sh", "-c", "for c in getprop setprop logcat; do command -v $c; done; echo \"$PATH\""});
  ASSERT_EQ(run.status, 0) << run.err;
  // "/vendor/bin:" is 12 characters long, so the compared prefix ends just after it: the three
  // command paths, then the first two folders of PATH.
  EXPECT_EQ(run.out.substr(0, run.out.find("/vendor/bin:") + 12),
            "/system/bin/getprop\n/system/bin/setprop\n/system/bin/logcat\n/system/bin:/vendor/bin:");
  // The phone's /vendor/bin comes before the host's folders.
  phone_.WriteFile("/vendor/bin/ls", "#!/bin/sh\necho vendor ls\n");
  // Makes the script executable through its host path so that a PATH lookup on the phone can run
  // it.
  ASSERT_EQ(chmod(phone_.HostPath("/vendor/bin/ls").c_str(), 0755), 0);
  EXPECT_EQ(phone_.Run({"sh", "-c", "ls"}).out, "vendor ls\n");
  // Also checked without a shell, so a direct run searches the same PATH.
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
  // Properties are listed sorted by key, an empty value prints as [], and the 255-character key
  // set through setprop comes back in full.
  EXPECT_EQ(all.out, "[persist.a]: [1]\n[vendor.b]: [two words]\n[vendor.empty]: []\n[" + long_key + "]: [v]\n");

  // An absent key prints an empty line with status 0, a default replaces an absent or empty value,
  // a key containing "../" reads as absent, and three arguments fail with status 1 and no output.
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
    // Every case has at least two argv words, so argv[1] serves as its label.
    EXPECT_EQ(run.status, c.status) << c.argv[1];
    EXPECT_EQ(run.out, c.out) << c.argv[1];
  }
}

TEST_F(PhoneCommands, SetpropFollowsThePropertyRules) {
  // 9 + 247 = 256 characters, one more than the key accepted in the getprop test.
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
  // Only the accepted sets remain: the second write to vendor.t.x replaced the first, and the
  // refused ro. write left "first" in place.
  EXPECT_EQ(phone_.Run({"getprop"}).out, "[ro.t.serial]: [first]\n[vendor.t.x]: [2]\n");
}

TEST_F(PhoneCommands, LogcatPrintsTheLogInEachFormatWithLocalWallClockTimes) {
  time_t before = time(nullptr);
  // log_probe takes triples of priority, tag and message; here it writes three entries, the first
  // with two lines. The "threads" run adds two entries from two threads, five in all.
  auto run = phone_.Run({"log_probe", "4", "calibrix", "hello\ntwo lines\n", "3", "probe", "x", "6", "", "no tag"});
  auto threads = phone_.Run({"log_probe", "threads"});
  time_t after = time(nullptr);
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_EQ(threads.status, 0) << threads.err;
  auto stored = Stored();
  ASSERT_EQ(stored.size(), 5u);
  for (const log_file::Entry& entry : stored) {
    // The times taken before and after the runs bracket every stored wall-clock second.
    EXPECT_GE(entry.seconds, before);
    EXPECT_LE(entry.seconds, after);
  }
  char ids[64];
  // The test expects the first probe's entries to carry a thread id equal to its pid, hence the
  // pid twice.
  snprintf(ids, sizeof ids, " %5d %5d ", Pid(run), Pid(run));
  std::string first = ids;
  snprintf(ids, sizeof ids, " %5d %5d ", Pid(threads), Pid(threads));
  std::string main_thread = ids;
  // The second thread's id is not known in advance, so it is taken from the stored entry.
  snprintf(ids, sizeof ids, " %5d %5d ", Pid(threads), stored[4].tid);
  std::string second_thread = ids;
  // A two-line message prints as two lines with the same time. A tag shorter than 8 characters is
  // padded, and an empty tag becomes 8 blanks.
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
  // After -c, logcat prints nothing at all, not even the beginning-of-main line, and the stored
  // log holds no entries.
  EXPECT_EQ(phone_.Run({"logcat", "-d"}).out, "");
  EXPECT_TRUE(phone_.Log().empty());
  // An entry written after the clear lands in the emptied log, so it is the only one there.
  ASSERT_EQ(phone_.Run({"log_probe", "4", "t", "after"}).status, 0);
  ASSERT_EQ(phone_.Log().size(), 1u);
  EXPECT_EQ(phone_.Log()[0].message, "after");
}

// Without -d logcat keeps printing new entries, also after another process
// cleared the log.
TEST_F(PhoneCommands, LogcatFollowsNewEntriesAcrossAClear) {
  // The follower runs in the background and writes brief lines to a temp file. wait_for polls grep
  // a bounded number of times, so a line that never appears ends the wait instead of hanging the
  // test. sed replaces the padded pid in parentheses with "(pid)", since pids differ between runs.
  const char* script =
      "out=$(mktemp); logcat -v brief > \"$out\" & follower=$!\n"
      "wait_for() { i=0; until grep -q \"$1\" \"$out\" || [ $i -ge 100000 ]; do i=$((i+1)); done; }\n"
      "log_probe 4 t first >/dev/null; wait_for first\n"
      "logcat -c; log_probe 4 t second >/dev/null; wait_for second\n"
      "kill $follower; wait $follower; sed 's/( *[0-9]*)/(pid)/' \"$out\"; rm -f \"$out\"\n";
  auto run = phone_.Run({"sh", "-c", script});
  // Each entry appears once under a single beginning-of-main line, and the follower still prints
  // the entry written after the clear.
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
    // Only the first line of stderr is compared, so any text after it is not checked; stdout must
    // stay empty and the status must be 1.
    EXPECT_EQ(run.err.substr(0, run.err.find('\n')), c.first_line);
    EXPECT_EQ(run.out, "") << c.first_line;
  }
}

// A record of the platform's binary log, read as a host's log reader does:
// 28-byte header (little-endian), then priority, tag, NUL, message, NUL.
struct Record {
  // The widths add up to the 28-byte header: 2 + 2 + 4 + 4 + 4 + 4 + 4 + 4.
  uint16_t payload_length, header_size;
  int32_t pid;
  uint32_t tid, seconds, nanoseconds, log_id, uid;
  int priority;
  std::string tag, message;
};

uint32_t Little(const std::string& bytes, size_t at, size_t size) {
  uint32_t value = 0;
  // Each byte is cast to uint8_t first so that a byte above 0x7f does not sign-extend; bytes 0x34,
  // 0x12 with size 2 give 0x1234.
  for (size_t i = 0; i < size; ++i) value |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + i])) << (8 * i);
  return value;
}

// Every whole record of `bytes`; a torn or malformed record fails the test.
std::vector<Record> Records(const std::string& bytes) {
  std::vector<Record> records;
  size_t at = 0;
  while (at < bytes.size()) {
    // The EXPECT reports a torn record, and the matching break then ends the loop.
    EXPECT_GE(bytes.size() - at, 28u) << "a torn header at " << at;
    if (bytes.size() - at < 28) break;
    Record r;
    r.payload_length = static_cast<uint16_t>(Little(bytes, at, 2));
    r.header_size = static_cast<uint16_t>(Little(bytes, at + 2, 2));
    r.pid = static_cast<int32_t>(Little(bytes, at + 4, 4));
    r.tid = Little(bytes, at + 8, 4);
    r.seconds = Little(bytes, at + 12, 4);
    r.nanoseconds = Little(bytes, at + 16, 4);
    r.log_id = Little(bytes, at + 20, 4);
    r.uid = Little(bytes, at + 24, 4);
    // The payload starts header_size bytes in rather than at 28, so the reader follows whatever
    // header size the record states.
    size_t payload = at + r.header_size;
    EXPECT_LE(payload + r.payload_length, bytes.size()) << "a torn payload at " << at;
    // Three bytes is the smallest payload: the priority, the empty tag's NUL and the empty
    // message's NUL.
    if (payload + r.payload_length > bytes.size() || r.payload_length < 3) break;
    std::string body = bytes.substr(payload + 1, r.payload_length - 1);
    r.priority = static_cast<uint8_t>(bytes[payload]);
    size_t nul = body.find('\0');
    r.tag = body.substr(0, nul);
    // Without any NUL the message stays empty, and the check below then fails on '?'.
    r.message = nul == std::string::npos ? "" : body.substr(nul + 1);
    EXPECT_EQ(r.message.empty() ? '?' : r.message.back(), '\0') << "the message ends in NUL";
    if (!r.message.empty()) r.message.pop_back();
    records.push_back(r);
    at = payload + r.payload_length;
  }
  return records;
}

TEST_F(PhoneCommands, LogWritesEntriesThatLogcatReadsAsTextAndAsBinaryRecords) {
  time_t before = time(nullptr);
  auto run = phone_.Run({"sh", "-c",
                         "log -t station -p w step 3 failed && log plain words && log -pe -tcal \"x  y\" && "
                         "log_probe 4 probe \"two\nlines\n\" >/dev/null && id -u"});
  time_t after = time(nullptr);
  ASSERT_EQ(run.status, 0) << run.err;
  uint32_t uid = static_cast<uint32_t>(std::stoul(run.out));

  auto binary = phone_.Run({"logcat", "-B", "-d"});
  ASSERT_EQ(binary.status, 0) << binary.err;
  std::vector<Record> records = Records(binary.out);
  ASSERT_EQ(records.size(), 4u);
  const struct {
    int priority;
    const char* tag;
    const char* message;
  } expected[] = {{5, "station", "step 3 failed"}, {4, "log", "plain words"}, {6, "cal", "x  y"},
                  {4, "probe", "two\nlines\n"}};
  for (size_t i = 0; i < records.size(); ++i) {
    const Record& r = records[i];
    EXPECT_EQ(r.header_size, 28u);
    // For "station" and "step 3 failed" this is 1 + 7 + 1 + 13 + 1 = 23 bytes.
    EXPECT_EQ(r.payload_length, 1 + strlen(expected[i].tag) + 1 + strlen(expected[i].message) + 1);
    EXPECT_EQ(r.priority, expected[i].priority) << i;
    EXPECT_EQ(r.tag, expected[i].tag) << i;
    EXPECT_EQ(r.message, expected[i].message) << i;
    // Log id 0 is the main buffer.
    EXPECT_EQ(r.log_id, 0u) << "main";
    EXPECT_EQ(r.uid, uid);
    EXPECT_GT(r.pid, 0);
    EXPECT_GE(static_cast<time_t>(r.seconds), before);
    EXPECT_LE(static_cast<time_t>(r.seconds), after);
    EXPECT_LT(r.nanoseconds, 1000000000u);
  }

  // -t 2 keeps the last two entries. The probe's two-line message prints as two lines, and each
  // entry shows its own writer's pid.
  auto text = phone_.Run({"logcat", "-d", "-v", "brief", "-t", "2"});
  ASSERT_EQ(text.status, 0) << text.err;
  char pid[16];
  snprintf(pid, sizeof pid, "(%5d): ", records[2].pid);
  char probe_pid[16];
  snprintf(probe_pid, sizeof probe_pid, "(%5d): ", records[3].pid);
  EXPECT_EQ(text.out, std::string("--------- beginning of main\nE/cal     ") + pid + "x  y\n" + "I/probe   " + probe_pid +
                          "two\nI/probe   " + probe_pid + "lines\n");

  // Buffers: every entry is in main; a buffer without main shows nothing.
  const struct {
    std::vector<std::string> argv;
    size_t records;
  } buffers[] = {
      {{"logcat", "-B", "-b", "main"}, 4},      {{"logcat", "-B", "-b", "all"}, 4},
      {{"logcat", "-B", "-b", "system,crash", "-b", "main"}, 4}, {{"logcat", "-B", "-b", "system"}, 0},
      {{"logcat", "-B", "-bcrash", "-t", "3"}, 0}, {{"logcat", "-B", "-t", "3"}, 3},
  };
  // -d goes last in every case. -b takes comma-separated lists and may be repeated, and -t 3 alone
  // keeps three of the four entries.
  for (const auto& c : buffers) {
    std::vector<std::string> argv = c.argv;
    argv.push_back("-d");
    auto result = phone_.Run(argv);
    EXPECT_EQ(result.status, 0) << ::testing::PrintToString(argv) << result.err;
    EXPECT_EQ(Records(result.out).size(), c.records) << ::testing::PrintToString(argv);
  }

  // -f: the same bytes into a file on the phone, appended.
  auto to_file = phone_.Run({"sh", "-c", "logcat -d -B -f /data/local/tmp/log.bin && logcat -d -B -f /data/local/tmp/log.bin"});
  ASSERT_EQ(to_file.status, 0) << to_file.err;
  EXPECT_EQ(to_file.out, "");
  // Both runs append the same bytes, so the file holds two copies and nothing reaches stdout.
  EXPECT_EQ(phone_.ReadFile("/data/local/tmp/log.bin"), binary.out + binary.out);
}

TEST_F(PhoneCommands, LogAndLogcatRefuseWhatTheyDoNotKnow) {
  // Each case fails with status 1: a missing message, an unknown priority letter or option, a
  // misspelt buffer, a count of zero or one that is not a number, and an output file that cannot
  // be opened.
  const struct {
    std::vector<std::string> argv;
    std::string first_line;
  } cases[] = {
      {{"log"}, "log: no message"},
      {{"log", "-t", "x"}, "log: no message"},
      {{"log", "-p", "q", "m"}, "log: -p takes one of v d i w e f"},
      {{"log", "-x", "m"}, "log: unknown option -x"},
      {{"logcat", "-d", "-b", "mian"}, "logcat: unknown buffer \"mian\""},
      {{"logcat", "-t", "0"}, "logcat: -t takes a count of entries, not \"0\""},
      {{"logcat", "-t", "many"}, "logcat: -t takes a count of entries, not \"many\""},
      {{"logcat", "-d", "-f", "/proc/no/such"}, "logcat: cannot open output file /proc/no/such: No such file or directory"},
  };
  for (const auto& c : cases) {
    auto run = phone_.Run(c.argv);
    EXPECT_EQ(run.status, 1) << c.first_line;
    EXPECT_EQ(run.err.substr(0, run.err.find('\n')), c.first_line);
    EXPECT_EQ(run.out, "") << c.first_line;
  }
  // None of the refused commands wrote a log entry.
  EXPECT_TRUE(phone_.Log().empty());
}

}  // namespace
