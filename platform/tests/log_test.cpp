// Android log on the simulated phone: every entry kept exactly, read back
// through the phone; standard error when there is no phone.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "sim/phone.h"

namespace {

// The probe's first output line is its pid; stoi reads the leading digits and stops at the
// newline, so "1234\n..." gives 1234.
int Pid(const sim::RunResult& run) { return std::stoi(run.out); }

TEST(PlatformLog, EntriesReadBackExactly) {
  sim::Phone phone;
  // Five triples of priority, tag and message; both "" and "(null)", which the probe turns into a
  // null tag, must read back as an empty tag.
  auto run = phone.Run({"log_probe",                          //
                        "3", "calibrix", "plain",             //
                        "4", "sensor_cal", "two\nlines\n",    //
                        "6", "ConsumerIrHal", "\n",           //
                        "3", "", "stationkit  no tag",        //
                        "6", "(null)", "null tag  %d \t\r"});
  ASSERT_EQ(run.status, 0) << run.err;
  auto log = phone.Log();
  struct Expected {
    int priority;
    std::string tag, message;
  };
  // "%d" survives unchanged because the probe passes each message through "%s".
  const Expected expected[] = {
      {3, "calibrix", "plain"},
      {4, "sensor_cal", "two\nlines\n"},
      {6, "ConsumerIrHal", "\n"},
      {3, "", "stationkit  no tag"},
      {6, "", "null tag  %d \t\r"},
  };
  // One entry per triple, in the order logged.
  ASSERT_EQ(log.size(), std::size(expected));
  for (size_t i = 0; i < log.size(); ++i) {
    EXPECT_EQ(log[i].priority, expected[i].priority) << i;
    EXPECT_EQ(log[i].tag, expected[i].tag) << i;
    EXPECT_EQ(log[i].message, expected[i].message) << i;
    // All five entries come from the one probe process.
    EXPECT_EQ(log[i].pid, Pid(run)) << i;
  }
  EXPECT_TRUE(run.err.empty()) << run.err;  // a phone's log, not standard error
}

TEST(PlatformLog, FormatsTheMessageAndKeepsEntriesOfEveryProcess) {
  sim::Phone phone;
  // Two separate runs, so the entries carry two different pids.
  auto first = phone.Run({"log_probe", "format"});
  auto second = phone.Run({"log_probe", "4", "calibrix", "after"});
  ASSERT_EQ(first.status, 0) << first.err;
  ASSERT_EQ(second.status, 0) << second.err;
  auto log = phone.Log();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].message, "count=42 name=als\n");
  EXPECT_EQ(log[0].tag, "probe");
  // The format step logs at ANDROID_LOG_INFO, which is 4.
  EXPECT_EQ(log[0].priority, 4);
  EXPECT_EQ(log[0].pid, Pid(first));
  EXPECT_EQ(log[1].message, "after");
  EXPECT_EQ(log[1].pid, Pid(second));
  // Entry times may be equal but must not go backwards across runs.
  EXPECT_LE(log[0].time, log[1].time);
}

// The phone formats into 1024 bytes: at most 1023 of a message are kept.
TEST(PlatformLog, AFormattedMessageIsCutAt1023BytesAndTheLogStaysReadable) {
  const struct {
    int length;
    size_t kept;
  } cases[] = {{1022, 1022}, {1023, 1023}, {1024, 1023}, {10000, 1023}};
  for (const auto& c : cases) {
    // A fresh phone per case leaves exactly the long entry and "next" in the log.
    sim::Phone phone;
    ASSERT_EQ(phone.Run({"log_probe", "long", std::to_string(c.length)}).status, 0);
    // A following entry shows that a cut message neither spills into the next entry nor swallows
    // it.
    ASSERT_EQ(phone.Run({"log_probe", "3", "t", "next"}).status, 0);
    auto log = phone.Log();
    ASSERT_EQ(log.size(), 2u) << c.length;
    EXPECT_EQ(log[0].message, std::string(c.kept, 'x')) << c.length;
    EXPECT_EQ(log[1].message, "next") << c.length;
  }
}

TEST(PlatformLog, EveryEntryKeepsItsThreadId) {
  sim::Phone phone;
  auto run = phone.Run({"log_probe", "threads"});
  ASSERT_EQ(run.status, 0) << run.err;
  auto log = phone.Log();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].message, "main");
  EXPECT_EQ(log[0].pid, Pid(run));
  EXPECT_EQ(log[0].tid, Pid(run)) << "the main thread's id is the pid";
  EXPECT_EQ(log[1].message, "second");
  EXPECT_EQ(log[1].pid, Pid(run));
  // The second thread's id must differ from the pid and still be a real, positive id.
  EXPECT_NE(log[1].tid, Pid(run));
  EXPECT_GT(log[1].tid, 0);
}

TEST(PlatformLog, EntriesOfConcurrentProcessesStayWhole) {
  sim::Phone phone;
  // Four processes with 200 entries each give 800 entries.
  ASSERT_EQ(phone.Run({"log_probe", "burst", "4", "200"}).status, 0);
  auto log = phone.Log();
  ASSERT_EQ(log.size(), 800u);
  // operator[] starts an unseen pid at 0, so each process's entries must appear in order 0, 1, 2
  // and so on, while the processes may interleave.
  std::map<int, int> next;  // per process, the entry expected next
  for (const sim::LogEntry& entry : log) {
    EXPECT_EQ(entry.tag, "burst");
    std::string head = std::to_string(entry.pid) + " " + std::to_string(next[entry.pid]++) + "\n";
    EXPECT_EQ(entry.message, head + std::string(600, 'y'));
  }
  // Exactly four distinct pids wrote entries.
  EXPECT_EQ(next.size(), 4u);
}

TEST(PlatformLog, WithoutAPhoneEntriesGoToStandardError) {
  sim::Phone phone;  // only for its sandbox; the program is told there is no phone
  // env drops PHONESIM_STATE before starting the probe, which is named by its path in the build.
  auto run = phone.Run({"env", "-u", "PHONESIM_STATE", sim::BuildDir() + "/bin/log_probe",  //
                        "3", "calibrix", "one", "6", "NVRAM", "two\nlines\n"});
  ASSERT_EQ(run.status, 0) << run.err;
  // Each line is "<letter> <tag>: <message>" plus a newline: priority 3 prints as D and 6 as E,
  // and the message's own trailing newline yields "\n\n".
  EXPECT_EQ(run.err, "D calibrix: one\nE NVRAM: two\nlines\n\n");
  // Nothing reaches the phone's log.
  EXPECT_TRUE(phone.Log().empty());
}

}  // namespace
