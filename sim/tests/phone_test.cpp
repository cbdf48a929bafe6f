#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <errno.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>

#include "sim/crash_safety.h"
#include "sim/phone.h"
#include "sim/trace_file.h"

namespace {

// "NAME result errno values..." lines of the probe, by name.
std::map<std::string, std::string> ProbeLines(const std::string& out) {
  std::map<std::string, std::string> lines;
  std::stringstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    size_t blank = line.find(' ');
    if (blank != std::string::npos) lines[line.substr(0, blank)] = line.substr(blank + 1);
  }
  return lines;
}

}  // namespace

TEST(Drivers, AnswerEveryRequestWithItsPayload) {
  sim::Phone phone;
  auto run = phone.Run({"sim_probe", "all"});
  ASSERT_EQ(run.status, 0) << run.err;
  auto got = ProbeLines(run.out);
  const std::map<std::string, std::string> expected = {
      {"PROX_READ_RAW", "0 0 100"},
      {"LIGHT_READ_RAW", "0 0 200"},
      {"LIGHT_GET_CALI", "0 0 1234 0 0"},  // one word moved into the 12-byte buffer
      {"ACC_READ_TEXT", "0 0 [0 0 264f]"},
      {"ACC_GET_CALI", "0 0 12 -8 30"},    // taken up by the static calibration
      {"MAG_READ_TEXT", "0 0 [64 ffffff9c 1f4]"},
      {"GYRO_START_STATIC_CALI", "0 0 [5 fffffffd 2]"},
      {"SAR_GET_CALI", "0 0 100 200 300 400 500 600 0"},  // six words, nothing more
      {"SAR_CALIBRATE", "0 0"},
      {"SAR_REG_ACCESS", "-1 22 0"},        // last one: action 3 refused
      {"IRTX", "0 0 0 0 1 8"},
      {"MISC_SD_GET_CID", "0 mid=21 pnm=3H6CAB prv=1"},
      {"EXT_CSD", "0 rev=8 modes=1 fw=5"},
      {"FFU", "0"},
      {"BOOT", "1 2 [0"},  // "0\n": the line ends inside the brackets
  };
  for (const auto& [name, line] : expected) EXPECT_EQ(got[name], line) << name;

  EXPECT_EQ(phone.drivers().State("als_ps.prox_power"), "1");
  EXPECT_EQ(phone.drivers().State("als_ps.factory_flag"), "1");
  EXPECT_EQ(phone.drivers().State("sar.reg.5"), "43981");
  EXPECT_EQ(phone.drivers().State("irtx.wave"), "0xfff,0x9e");
  EXPECT_EQ(phone.drivers().State("irtx.duty"), "0x10003");
  EXPECT_EQ(phone.drivers().State("emmc.last_image_bytes"), "1024");

  auto trace = phone.Trace();
  ASSERT_FALSE(trace.empty());
  EXPECT_EQ(trace[0].node, "/dev/als_ps");
  EXPECT_EQ(trace[0].request, "PROX_SET_POWER");
  EXPECT_EQ(trace[0].in, "1");
  for (const auto& e : trace) EXPECT_NE(e.node, "pause") << "the probe does not pause";
}

TEST(Drivers, ScriptedSamplesAndFailures) {
  sim::Phone phone;
  phone.drivers().Script(
      "samples PROX_READ_RAW 7 8\n"
      "samples ACC_READ_TEXT 1000,-1000,0 \"1 2\"\n"
      "fail LIGHT_READ_RAW errno 5 times 2\n"
      "fail PROX_START_NOCOVER_CALI errno 16 always\n");
  auto run = phone.Run({"sim_probe", "sensors"});
  auto got = ProbeLines(run.out);
  EXPECT_EQ(got["PROX_READ_RAW"], "0 0 7");
  EXPECT_EQ(got["LIGHT_READ_RAW"], "-1 5 0");
  EXPECT_EQ(got["PROX_START_NOCOVER_CALI"], "-1 16 1");
  EXPECT_EQ(got["ACC_READ_TEXT"], "0 0 [3e8 fffffc18 0]");
  run = phone.Run({"sim_probe", "sensors"});
  got = ProbeLines(run.out);
  EXPECT_EQ(got["PROX_READ_RAW"], "0 0 8");
  EXPECT_EQ(got["LIGHT_READ_RAW"], "-1 5 0");  // second of two failures
  EXPECT_EQ(got["ACC_READ_TEXT"], "0 0 [1 2]");
  run = phone.Run({"sim_probe", "sensors"});
  got = ProbeLines(run.out);
  EXPECT_EQ(got["PROX_READ_RAW"], "0 0 8");     // the last sample repeats
  EXPECT_EQ(got["LIGHT_READ_RAW"], "0 0 200");
  EXPECT_EQ(got["PROX_START_NOCOVER_CALI"], "-1 16 1");

  auto als = phone.Trace("/dev/als_ps");
  bool saw_failure = false;
  for (const auto& e : als)
    if (e.request == "LIGHT_READ_RAW" && e.result == -1 && e.error == 5) saw_failure = true;
  EXPECT_TRUE(saw_failure);

  EXPECT_THROW(phone.drivers().Script("samples NO_SUCH_REQUEST 1"), std::invalid_argument);
  EXPECT_THROW(phone.drivers().Script("fail PROX_READ_RAW errno"), std::invalid_argument);
}

// A replayed capture fails a request at several of its calls, each with its
// own errno; a later scenario's rules for it replace them.
TEST(Drivers, SeveralFailureRulesForOneRequest) {
  sim::Phone phone;
  phone.drivers().Script(
      "fail LIGHT_READ_RAW errno 5 after 1\n"
      "fail LIGHT_READ_RAW errno 11 result -2 after 2 times 2\n");
  std::vector<std::string> answers;
  for (int run = 0; run < 5; ++run) answers.push_back(ProbeLines(phone.Run({"sim_probe", "sensors"}).out)["LIGHT_READ_RAW"]);
  EXPECT_EQ(answers, (std::vector<std::string>{"0 0 200", "-1 5 0", "-2 11 0", "-2 11 0", "0 0 200"}));
  phone.drivers().Script("fail LIGHT_READ_RAW errno 16\n");
  answers.clear();
  for (int run = 0; run < 2; ++run) answers.push_back(ProbeLines(phone.Run({"sim_probe", "sensors"}).out)["LIGHT_READ_RAW"]);
  EXPECT_EQ(answers, (std::vector<std::string>{"-1 16 0", "0 0 200"}));
}

namespace {

// What the phone reports about the probe's "unknown" requests.
const char kWrongNode[] =
    "unknown request 0x80048404 (PROX_READ_RAW of /dev/als_ps) on /dev/gsensor, 1 time; /dev/gsensor knows "
    "ACC_SET_POWER 0x8501, ACC_READ_TEXT 0x80048503, ACC_GET_CALI 0x400c8507, ACC_START_STATIC_CALI 0x8509";
const char kUnknownNumber[] =
    "unknown request 0x80048399 on /dev/msensor, 2 times; /dev/msensor knows MAG_SET_POWER 0x40048351, "
    "MAG_READ_TEXT 0x80048303";
const char kWriteWithoutDriver[] =
    "write() on /dev/gyroscope, which takes no writes, 1 time; /dev/gyroscope knows GYRO_SET_POWER 0x8601, "
    "GYRO_READ 0x80048603, GYRO_START_STATIC_CALI 0x860a, GYRO_GET_CALI 0x800c8640";

void RunProbeOnFreshPhone(const char* what) {
  sim::Phone phone;
  phone.Run({"sim_probe", what});
}

}  // namespace

TEST(Drivers, UnknownRequestFailsTheTestThatSentIt) {
  EXPECT_NONFATAL_FAILURE(RunProbeOnFreshPhone("wrong-node"), kWrongNode);
}

TEST(Drivers, StateThatCannotBeSavedFailsTheTest) {
  EXPECT_NONFATAL_FAILURE(
      {
        sim::Phone phone;
        std::filesystem::create_directories(phone.state_dir() + "/drivers/state/in-the-way");
      },
      "driver state not kept: cannot replace ");
}

TEST(Drivers, UnknownRequestsSentOnPurposeAreAnsweredAndNamed) {
  sim::Phone phone;
  phone.ExpectUnknownRequests();
  auto run = phone.Run({"sim_probe", "unknown"});
  ASSERT_EQ(run.status, 0) << run.err;
  auto got = ProbeLines(run.out);
  EXPECT_EQ(got["PROX_READ_RAW(wrong"], "node) -1 25 0");  // ENOTTY
  EXPECT_EQ(got["UNKNOWN"], "-1 25 0");
  EXPECT_EQ(got["WRITE"], "4");
  EXPECT_EQ(phone.UnknownRequests(),
            (std::vector<std::string>{kWrongNode, kUnknownNumber, kWriteWithoutDriver}));
  // The trace names a known request by its name even on the wrong node.
  auto gsensor = phone.Trace("/dev/gsensor");
  ASSERT_EQ(gsensor.size(), 1u);
  EXPECT_EQ(gsensor[0].request, "PROX_READ_RAW");
  EXPECT_EQ(gsensor[0].error, ENOTTY);
  EXPECT_EQ(phone.Trace("/dev/msensor")[0].request, "0x80048399");
}

TEST(Drivers, MissingNodeAndBootMode) {
  sim::Phone phone;
  phone.drivers().Script("absent /dev/misc-sd\nboot_mode \"5\"");
  auto got = ProbeLines(phone.Run({"sim_probe", "emmc"}).out);
  EXPECT_EQ(got["open"], "/dev/misc-sd: errno 2");
  EXPECT_EQ(ProbeLines(phone.Run({"sim_probe", "boot"}).out)["BOOT"], "1 1 [5]");
  phone.SetBootMode(std::nullopt);
  EXPECT_EQ(ProbeLines(phone.Run({"sim_probe", "boot"}).out)["BOOT"], "0 -1 []");
}

TEST(Phone, PausesAreRecordedInPhoneTime) {
  // Also from a program that writes numbers with a decimal comma.
  const struct {
    const char* locale;
    const char* half;
  } kCases[] = {{"LC_ALL=C", "half 0.5\n"}, {"LC_ALL=de_DE.UTF-8", "half 0,5\n"}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.locale);
    sim::Phone phone;
    auto run = phone.Run({"sim_probe", "pause"}, {.input = "", .env = {c.locale}});
    ASSERT_EQ(run.status, 0);
    EXPECT_EQ(run.out, c.half);
    auto pauses = phone.Trace("pause");
    ASSERT_EQ(pauses.size(), 2u);
    EXPECT_EQ(pauses[0].request, "nanosleep");
    EXPECT_DOUBLE_EQ(pauses[0].pause, 0.1);
    EXPECT_EQ(pauses[1].request, "usleep");
    EXPECT_DOUBLE_EQ(pauses[1].pause, 0.2);
    EXPECT_GT(pauses[1].time, pauses[0].time);
  }
}

TEST(Phone, RestOfThePhoneTurnsCalibrationPropertiesOn) {
  sim::Phone phone;
  phone.drivers().Script("respond persist.vendor.sensors_sar_calibrate never");
  // How often the phone turned `key` on so far.
  auto turned_on = [&](const std::string& key) {
    size_t times = 0;
    for (const sim::TraceEntry& entry : phone.Trace("property")) times += entry.request == key && entry.in == "1";
    return times;
  };
  const std::string light = "persist.vendor.sensors_als_light_calibrate";
  phone.Run({"sim_probe", "sensors"});
  // Light factor sent: the light property follows after the default delay.
  for (int i = 0; i < 2000 && turned_on(light) == 0; ++i) usleep(10000);
  EXPECT_EQ(phone.GetProperty(light), "1");
  // A second run takes light up again, later than the first run took SAR up:
  // with the same delay, a SAR property due would have come before this one.
  phone.Run({"sim_probe", "sensors"});
  for (int i = 0; i < 2000 && turned_on(light) < 2; ++i) usleep(10000);
  EXPECT_EQ(turned_on(light), 2u);
  EXPECT_EQ(turned_on("persist.vendor.sensors_sar_calibrate"), 0u);
  EXPECT_FALSE(phone.HasProperty("persist.vendor.sensors_sar_calibrate"));
}

TEST(Phone, KeptStateIsSharedBetweenRunsAndPhones) {
  char dir[] = "/tmp/phonesim-kept.XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  {
    sim::Phone phone(dir);
    phone.SetProperty("persist.test.value", "42");
    phone.WriteFile("/mnt/vendor/nvcfg/station.txt", "ok");
    phone.drivers().Script("set irtx.solution 1");
  }
  {
    sim::Phone phone(dir);
    EXPECT_EQ(phone.GetProperty("persist.test.value"), "42");
    EXPECT_EQ(phone.ReadFile("/mnt/vendor/nvcfg/station.txt"), "ok");
    EXPECT_EQ(phone.drivers().State("irtx.solution"), "1");
    auto run = phone.Run({"sh", "-c", "cat /mnt/vendor/nvcfg/station.txt; ls /vendor"});
    EXPECT_EQ(run.out, "okbin\nlib64\n");
  }
  std::filesystem::remove_all(dir);
}

TEST(Phone, NeitherUsesNorRemovesADirectoryThatIsNotAPhones) {
  char dir[] = "/tmp/phonesim-other.XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string notes = std::string(dir) + "/notes.txt";
  { std::ofstream(notes) << "mine"; }
  EXPECT_THROW(sim::Phone phone(dir), std::runtime_error);
  EXPECT_THROW(sim::RemovePhoneState(dir), std::runtime_error);
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) left.push_back(entry.path().string());
  EXPECT_EQ(left, std::vector<std::string>{notes});
  std::ifstream in(notes);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "mine");
  std::filesystem::remove_all(dir);
}

TEST(Phone, OpensAndClosesOfNodesAreTraced) {
  sim::Phone phone;
  ASSERT_EQ(phone.Run({"sim_probe", "irtx"}).status, 0);
  std::vector<std::string> events;
  for (const auto& e : phone.TraceWithOpens("/dev/irtx")) events.push_back(e.request);
  const std::vector<std::string> expected = {"open", "IRTX_IOC_GET_SOLUTION_TYPE",
                                             "IRTX_IOC_SET_CARRIER_FREQ", "IRTX_IOC_SET_DUTY_CYCLE",
                                             "write", "close"};
  EXPECT_EQ(events, expected);
  EXPECT_EQ(phone.Trace("/dev/irtx").size(), 4u);  // the plain trace leaves them out
}

// A reader of its own run's entries starts where the trace ended before the
// run; a trace cleared meanwhile is read from its start.
TEST(Phone, TraceIsReadFromWhereItEnded) {
  sim::Phone phone;
  auto append = [&phone](const char* request) {
    sim::TraceEntry entry;
    entry.node = "/dev/irtx";
    entry.request = request;
    entry.in = "a\tb\\c";
    ASSERT_TRUE(sim::AppendTrace(phone.state_dir(), entry));
  };
  auto requests_from = [&phone](uint64_t from) {
    std::vector<std::string> seen;
    sim::ForEachTraceEntry(phone.state_dir(), from, [&seen](const sim::TraceEntry& e) {
      EXPECT_EQ(e.in, "a\tb\\c");
      seen.push_back(e.request);
    });
    return seen;
  };
  EXPECT_EQ(sim::TraceEnd(phone.state_dir()), 0u);
  append("first");
  append("second");
  uint64_t end = sim::TraceEnd(phone.state_dir());
  append("third");
  EXPECT_EQ(requests_from(end), std::vector<std::string>{"third"});
  EXPECT_EQ(requests_from(0), (std::vector<std::string>{"first", "second", "third"}));
  phone.ClearTrace();
  append("after");
  EXPECT_EQ(requests_from(end), std::vector<std::string>{"after"});
}

TEST(Phone, ARunPastItsLimitIsKilled) {
  sim::Phone phone;
  sim::RunOptions options;
  options.limit_seconds = 0.5;
  // An hour of phone time, far beyond the limit even at the tests' scale.
  const sim::RunResult run = phone.Run({"sh", "-c", "echo started; sleep 3600; echo finished"}, options);
  EXPECT_TRUE(run.timed_out);
  EXPECT_EQ(run.status, 128 + SIGKILL);
  EXPECT_EQ(run.out, "started\n");
  // A run that ends within its limit is not marked, however loaded the
  // machine: a limit this long only a hang reaches.
  options.limit_seconds = 120;
  EXPECT_FALSE(phone.Run({"true"}, options).timed_out);
}

TEST(Phone, AProgramIsKilledRightBeforeTheChosenWriteToStoredData) {
  // What the probe left after being killed before write n (nullopt: no file).
  const struct {
    int write;
    std::optional<std::string> stream, record;
  } cases[] = {
      {1, "", std::nullopt},
      {2, "a\n", ""},
      {3, "a\n", "bb"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("write " + std::to_string(c.write));
    sim::Phone phone;
    phone.WriteFile("/mnt/vendor/nvcfg/stream.txt", "old");
    const sim::RunResult run =
        phone.Run({"sim_probe", "writes"}, {.input = "", .env = sim::KillAtWrite(phone, c.write)});
    EXPECT_EQ(run.status, 128 + SIGKILL);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(phone.ReadFile("/mnt/vendor/other.txt"), "x");
    EXPECT_EQ(phone.ReadFile("/mnt/vendor/nvcfg/stream.txt"), c.stream);
    const char* record = "/mnt/vendor/nvcfg/record.bin";
    EXPECT_EQ(phone.FileExists(record) ? std::optional(phone.ReadFile(record)) : std::nullopt, c.record);
  }
  sim::Phone phone;
  const sim::RunResult run = phone.Run({"sim_probe", "writes"}, {.input = "", .env = sim::KillAtWrite(phone, 4)});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "done\n");
  EXPECT_EQ(phone.ReadFile("/mnt/vendor/nvcfg/record.bin"), "bbcc");
}
