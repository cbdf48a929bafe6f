// libmerlo on the simulated phone: the calls run inside merlo_host; the
// tests read its output, the driver trace with the opens and closes of the
// nodes, files, NVRAM, driver state and the log.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "nvram/hwm_data.h"
#include "sensors/proximity_files.h"
#include "sim/phone.h"
#include "sim/testing.h"
#include "sim/timeline.h"

namespace {

using Strings = std::vector<std::string>;
using sim::LogLine;

// Numeric log priorities as they appear at the start of each "<priority> <message>" line, so a
// LogLine(kError, ...) line begins with "6 ", which the sscanf pattern further down relies on.
constexpr int kDebug = 3;
constexpr int kError = 6;

// What is wrong with how the programs run so far used the device nodes: ""
// when each node opened was closed again before the next open and before
// its program ended. One node at a time is all the library ever needs, so
// this also means that no call left a node open for the calls after it.
std::string NodeUseFault(const sim::Phone& phone) {
  // Holds the node currently open, with empty meaning none; the trace is walked in order, so for
  // open als_ps, close als_ps, open msensor, close msensor the result is "".
  std::string open_node;
  for (const auto& e : phone.TraceWithOpens()) {
    if (e.request == "open") {
      // A second open while another node is still open is reported at once, naming both nodes.
      if (!open_node.empty()) return open_node + " still open when " + e.node + " was opened";
      open_node = e.node;
    } else if (e.request == "close") {
      // Also catches a close when nothing is open, since open_node is then empty and cannot match
      // a real node.
      if (e.node != open_node) return e.node + " closed while not open";
      open_node.clear();
    }
  }
  // A node opened but never closed by the end of the trace is a fault as well.
  return open_node.empty() ? "" : open_node + " left open";
}

// Runs the calls in one merlo_host process and gives its result lines. What
// the library printed goes to `printed`; without it, nothing may be printed.
std::string RunHost(sim::Phone& phone, const Strings& calls, std::string* printed = nullptr) {
  // argv[0] is the program name; every later element is one call or one of its arguments, as
  // merlo_host reads them.
  Strings argv = {"merlo_host"};
  argv.insert(argv.end(), calls.begin(), calls.end());
  sim::RunResult run = phone.Run(argv);
  // The host exits 0 even when library calls fail, because failures only appear as "name=result"
  // lines on standard error.
  EXPECT_EQ(run.status, 0) << run.err;
  if (printed != nullptr) *printed = run.out;
  else EXPECT_EQ(run.out, "");
  // Node use is checked after every run; on a fault the calls and the whole timeline, opens and
  // closes included, are printed to locate it.
  EXPECT_EQ(NodeUseFault(phone), "") << ::testing::PrintToString(calls) << "\n"
                                     << ::testing::PrintToString(sim::Timeline(phone.TraceWithOpens()));
  // Standard error carries the results, so this is what each test compares against.
  return run.err;
}

// Driver requests on one node, as "NAME in".
Strings Requests(const sim::Phone& phone, const std::string& node) { return sim::Timeline(phone.Trace(node)); }

// Counts exact equal strings only, used both for driver requests and for log lines.
int Count(const Strings& list, const std::string& item) {
  int n = 0;
  for (const auto& s : list) n += s == item;
  return n;
}

// The library's log entries as "<priority> <message>"; it logs under its
// own tag only.
Strings Logged(const sim::Phone& phone) {
  // Any entry under another tag fails here with its message shown, before the lines under the
  // library's tag are collected.
  for (const auto& e : phone.Log()) EXPECT_EQ(e.tag, "sensor_cal") << e.message;
  return sim::LogLines(phone, "sensor_cal");
}

// Whole-line equality, not a substring search, so a log line must match its format and arguments
// exactly.
bool Has(const Strings& lines, const std::string& line) {
  for (const auto& l : lines)
    if (l == line) return true;
  return false;
}

// The record's raw bytes are read back as 32-bit words, e.g. a 12-byte record gives three words.
std::vector<int32_t> NvramWords(const sim::Phone& phone, int lid) { return sim::Words(phone.ReadNvram(lid)); }

// A run of merlo_host on a fresh phone: argv {"merlo_host", calls...}, the
// calls' results on standard error, what the library printed on standard
// output, the driver requests as steps (pauses left out unless `steps` keeps
// them); then the log lines the case expects among the library's, and the
// nodes closed in order.
struct HostCase {
  // Scenario, argv, expected standard error and steps for one fresh phone.
  sim::PhoneCase run;
  // Each line need only appear somewhere in the library's log: order and extra lines do not
  // matter.
  Strings logged;
};

// Unlike RunHost, this already puts "merlo_host" first, because a PhoneCase argv is the full
// command line.
Strings Calls(std::initializer_list<const char*> calls) {
  Strings argv = {"merlo_host"};
  argv.insert(argv.end(), calls.begin(), calls.end());
  return argv;
}

// Pauses are dropped from the compared steps unless the caller passes options; the phone is
// returned so callers can inspect files afterwards.
std::unique_ptr<sim::Phone> Check(const HostCase& c, const sim::TimelineOptions& steps = {.pauses = false}) {
  std::unique_ptr<sim::Phone> phone = sim::RunOnFreshPhone(c.run, {.steps = steps});
  SCOPED_TRACE(sim::Describe(c.run));
  Strings log = Logged(*phone);
  // Each missing line is reported with the whole log printed beside it.
  for (const std::string& line : c.logged) EXPECT_TRUE(Has(log, line)) << line << ::testing::PrintToString(log);
  EXPECT_EQ(NodeUseFault(*phone), "");
  return phone;
}

// ---- sample run ----

TEST(MerloSampleRun, ElevenReadingsEachAfterA100msPause) {
  sim::Phone phone;
  // Five warm-up readings (1 to 5) come before the six that are kept, so "samples p" prints only
  // 10 to 15.
  phone.drivers().Script("samples PROX_READ_RAW 1 2 3 4 5 10 11 12 13 14 15");
  EXPECT_EQ(RunHost(phone, {"Get_data", "p", "samples", "p"}),
            "Get_data=0\nsamples 10,11,12,13,14,15\nsamples=0\n");
  // Expected timeline: switch on, then eleven times a 100 ms pause followed by one read, then
  // switch off.
  Strings expected = {"PROX_SET_POWER 1"};
  for (int i = 0; i < 11; ++i) {
    expected.push_back("pause 0.100");
    expected.push_back("PROX_READ_RAW");
  }
  expected.push_back("PROX_SET_POWER 0");
  EXPECT_EQ(sim::Timeline(phone.Trace()), expected);
  Strings log = Logged(phone);
  EXPECT_TRUE(Has(log, LogLine(kDebug, "Read %c raw data[%d]: %d\n", 'p', 0, 10)));
  EXPECT_TRUE(Has(log, LogLine(kDebug, "Read %c raw data[%d]: %d\n", 'p', 5, 15)));
  // A warm-up value such as 5 at index 0 must not be logged as a reading.
  EXPECT_FALSE(Has(log, LogLine(kDebug, "Read %c raw data[%d]: %d\n", 'p', 0, 5)));  // warm-up values are not shown
}

TEST(MerloSampleRun, ReadFailureInTheFourthSampleKeepsTheRestOfTheOldRun) {
  sim::Phone phone;
  // The ninth read fails: five warm-ups and three samples (20, 21, 22) succeed first, so the
  // fourth sample is lost.
  phone.drivers().Script(
      "samples PROX_READ_RAW 1 2 3 4 5 20 21 22 23\n"
      "fail PROX_READ_RAW errno 5 after 8");
  // preset fills the sample buffer with 1 to 6; after the failure only the first three are
  // replaced, giving 20,21,22,4,5,6, and Get_data returns -2.
  EXPECT_EQ(RunHost(phone, {"preset", "p", "1", "2", "3", "4", "5", "6", "Get_data", "p", "samples", "p"}),
            "preset=0\nGet_data=-2\nsamples 20,21,22,4,5,6\nsamples=0\n");
  // Switched on, never off.
  EXPECT_EQ(Requests(phone, "/dev/als_ps"),
            Strings({"PROX_SET_POWER 1", "PROX_READ_RAW", "PROX_READ_RAW", "PROX_READ_RAW",
                     "PROX_READ_RAW", "PROX_READ_RAW", "PROX_READ_RAW", "PROX_READ_RAW",
                     "PROX_READ_RAW", "PROX_READ_RAW = -1 errno 5"}));
  // The failed read returns before the switch-off, so the driver keeps power on.
  EXPECT_EQ(phone.drivers().State("als_ps.prox_power"), "1");
  Strings log = Logged(phone);
  // The descriptor number is the process's business.
  bool read_error = false;
  for (const auto& line : log) {
    // The descriptor is parsed from the line and the exact expected line is then rebuilt with it,
    // so only the number may vary.
    int fd = -1;
    read_error |= sscanf(line.c_str(), "6 read err: %d", &fd) == 1 &&
                  line == LogLine(kError, "read err: %d %d (%s)\n", fd, -1, strerror(EIO));
  }
  EXPECT_TRUE(read_error) << ::testing::PrintToString(log);
  EXPECT_TRUE(Has(log, LogLine(kError, "read als_ps fail (%s)", strerror(EIO))));
}

TEST(MerloSampleRun, FailuresBeforeTheSamples) {
  const HostCase cases[] = {
      {{.scenario = "absent /dev/als_ps", .argv = Calls({"Get_data", "l"}), .err = "Get_data=-1\n", .steps = Strings{}},
       {LogLine(kError, "Couldn't open als_ps (No such file or directory)"),
        LogLine(kError, "open als_ps fail (No such file or directory)")}},
      {{.scenario = "fail LIGHT_SET_POWER errno 5",
        .argv = Calls({"Get_data", "l"}),
        .err = "Get_data=-1\n",
        .steps = Strings{"LIGHT_SET_POWER = -1 errno 5"}},
       {LogLine(kError, "als mode control err (Input/output error)\n"),
        LogLine(kError, "set mode fail (Input/output error)")}},
      {{.scenario = "fail LIGHT_READ_RAW errno 5",
        .argv = Calls({"Get_data", "l"}),
        .err = "Get_data=-2\n",
        .steps = Strings{"LIGHT_SET_POWER 1", "LIGHT_READ_RAW = -1 errno 5"}},  // left on
       {LogLine(kError, "read als_ps fail (Input/output error)")}},
  };
  for (const HostCase& c : cases) Check(c);
}

TEST(MerloSampleRun, OtherKindsOnlyPause) {
  // Kind 'g' opens no node: the run is only the eleven pauses and still returns 0.
  sim::Phone phone;
  EXPECT_EQ(RunHost(phone, {"Get_data", "g"}), "Get_data=0\n");
  EXPECT_EQ(sim::Timeline(phone.Trace()), Strings(11, "pause 0.100"));
}

// ---- light calibration requests ----

TEST(MerloLightRequests, FactorAndDarkValueReachTheDriver) {
  sim::Phone phone;
  // A factor of 500 appears as 0.500 in the third caliData field; the dark value 65535 reaches the
  // driver unchanged.
  EXPECT_EQ(RunHost(phone, {"set_als_cali", "500", "set_als_0lux_cali", "65535", "get_als_cali"}),
            "set_als_cali=0\nset_als_0lux_cali=0\ncaliData 0.000,0.000,0.500\n"
            "get_als_cali=0\n");
  EXPECT_EQ(phone.drivers().State("als_ps.light_cali"), "500");
  EXPECT_EQ(phone.drivers().State("als_ps.zero_lux_cali"), "65535");
}

TEST(MerloLightRequests, Failures) {
  // A driver refusal gives -1 from both calls; with no node, set gives -2 and get gives -22 for
  // the invalid handle; caliData stays zero either way.
  const HostCase cases[] = {
      {{.scenario = "fail LIGHT_SET_CALI errno 22 result -1\nfail LIGHT_GET_CALI errno 5",
        .argv = Calls({"set_als_cali", "500", "get_als_cali"}),
        .err = "set_als_cali=-1\ncaliData 0.000,0.000,0.000\nget_als_cali=-1\n"},
       {LogLine(kError, "enable cali err: -1\n"), LogLine(kError, "get_cali err: -1\n")}},
      {{.scenario = "absent /dev/als_ps",
        .argv = Calls({"set_als_cali", "500", "get_als_cali"}),
        .err = "set_als_cali=-2\ncaliData 0.000,0.000,0.000\nget_als_cali=-22\n"},
       {LogLine(kError, "Couldn't find or open file sensor (No such file or directory)"),
        LogLine(kError, "invalid file handle: -1\n")}},
  };
  for (const HostCase& c : cases) Check(c);
}

// ---- proximity calibration ----

TEST(MerloProximity, ThreeCentimetreStepSavesItsValueAndDropsTheDelta) {
  sim::Phone phone;
  // A stale delta file must be deleted by the three-centimetre save.
  phone.WriteFile(calibration_file::kDelta, "12\n");
  EXPECT_EQ(RunHost(phone, {"Ps_save_to_nvram", "300", "p", "3"}), "Ps_save_to_nvram=0\n");
  EXPECT_EQ(phone.ReadFile(calibration_file::k3cm), "300\n");
  EXPECT_FALSE(phone.FileExists(calibration_file::kDelta));
  Strings log = Logged(phone);
  EXPECT_TRUE(Has(log, LogLine(kDebug, "Delta file exist,delete delta file!\n")));
  EXPECT_TRUE(Has(log, LogLine(kError, "Success Psensor 3cm calibrate value = %d\n", 300)));
  // This step writes only the text file: the NVRAM record stays all zero.
  EXPECT_EQ(NvramWords(phone, PROX_CALI_LID), std::vector<int32_t>({0, 0, 0}));
}

TEST(MerloProximity, TextThatNeverReachesATempFileIsAFailedSave) {
  // The files lead to a device that takes no data: the number is buffered
  // fine, and lost when it is written out.
  sim::Phone phone;
  // /dev/full accepts buffered writes and fails when they are flushed, so the save fails only on
  // write-out; ASSERT because the rest needs the link.
  ASSERT_EQ(symlink("/dev/full", phone.HostPath(calibration_file::k3cm).c_str()), 0);
  std::string printed;
  EXPECT_EQ(RunHost(phone, {"Ps_save_to_nvram", "300", "p", "3"}, &printed), "Ps_save_to_nvram=-1\n");
  EXPECT_EQ(printed, "Fail to save offset_3cm temp file!\n");  // the library's one printed line
  Strings log = Logged(phone);
  EXPECT_TRUE(Has(log, LogLine(kDebug, "save offset_3cm temp file fail!\n")));
  EXPECT_FALSE(Has(log, LogLine(kError, "Success Psensor 3cm calibrate value = %d\n", 300)));

  sim::Phone delta_lost;
  // 219 against the stored 300 is a difference of 81, enough to pass, so only the delta file write
  // can fail.
  delta_lost.drivers().Script("samples PROX_READ_RAW 219");
  delta_lost.WriteFile(calibration_file::k3cm, "300\n");
  ASSERT_EQ(symlink("/dev/full", delta_lost.HostPath(calibration_file::kDelta).c_str()), 0);
  EXPECT_EQ(RunHost(delta_lost, {"ProxUncoverCalibrate"}), "ProxUncoverCalibrate=-1\n");
  log = Logged(delta_lost);
  EXPECT_TRUE(Has(log, LogLine(kError, "save delta file fail!\n")));
  // The success line must not be logged when the delta file could not be saved.
  EXPECT_FALSE(Has(log, LogLine(kError, "Success Psensor calibrate ct value = %d \n", 219)));
}

TEST(MerloProximity, Prox3cmCalibrateOnlyMeasures) {
  sim::Phone phone;
  // Warm-ups are zero; the six kept samples 300,300,300,302,302,302 average 301, which
  // get_ct_value returns.
  phone.drivers().Script("samples PROX_READ_RAW 0 0 0 0 0 300 300 300 302 302 302");
  EXPECT_EQ(RunHost(phone, {"Prox3cmCalibrate", "get_ct_value"}),
            "Prox3cmCalibrate=0\nget_ct_value=301\n");
  EXPECT_FALSE(phone.FileExists(calibration_file::k3cm));
  EXPECT_EQ(Count(Requests(phone, "/dev/als_ps"), "PROX_SET_POWER 0"), 1);
  // Thirteen requests: switch on, eleven reads, switch off, so nothing else reaches the driver.
  EXPECT_EQ(Requests(phone, "/dev/als_ps").size(), 13u);  // the run alone
}

TEST(MerloProximity, CrosstalkAboveTheLimitIsRefusedBeforeTheFileIsLookedAt) {
  sim::Phone phone;
  // 8001 is just above the 8000 limit, so the crosstalk is refused before the three-centimetre
  // file is read.
  phone.drivers().Script("samples PROX_READ_RAW 8001");
  phone.WriteFile(calibration_file::k3cm, "9000\n");
  EXPECT_EQ(RunHost(phone, {"ProxUncoverCalibrate"}), "ProxUncoverCalibrate=-1\n");
  // The refused step leaves the file in place.
  EXPECT_EQ(phone.ReadFile(calibration_file::k3cm), "9000\n");
  Strings log = Logged(phone);
  EXPECT_TRUE(Has(log, LogLine(kError, "Fail to offset_ct > 8000!\n")));
  EXPECT_TRUE(Has(log, LogLine(kError, "Fail save to nv!\n")));
  EXPECT_FALSE(Has(log, LogLine(kDebug, "3cm temp file exisit! go on!\n")));
  // Switching off is the last request: no thresholds or calibration are sent.
  EXPECT_EQ(Requests(phone, "/dev/als_ps").back(), "PROX_SET_POWER 0");  // nothing for the driver
}

TEST(MerloProximity, WithoutA3cmFileTheCrosstalkStepIsOutOfOrder) {
  sim::Phone phone;
  EXPECT_EQ(RunHost(phone, {"ProxUncoverCalibrate"}), "ProxUncoverCalibrate=-1\n");
  // The full eleven-read run still happens before the missing file is noticed.
  EXPECT_EQ(Count(Requests(phone, "/dev/als_ps"), "PROX_READ_RAW"), 11);  // a full run first
  EXPECT_TRUE(Has(Logged(phone), LogLine(kError, "Fail to calibrate,wrong oder,please run 3cm calibrate first!\n")));
}

TEST(MerloProximity, DifferenceMustExceed80AndThe3cmFileIsUsedUp) {
  const struct {
    int crosstalk;
    int result;
  } cases[] = {{220, -1}, {219, 0}, {301, -1}};
  for (const auto& c : cases) {
    sim::Phone phone;
    phone.drivers().Script("samples PROX_READ_RAW " + std::to_string(c.crosstalk));
    EXPECT_EQ(RunHost(phone, {"Ps_save_to_nvram", "300", "p", "3", "ProxUncoverCalibrate"}),
              "Ps_save_to_nvram=0\nProxUncoverCalibrate=" + std::to_string(c.result) + "\n")
        << c.crosstalk;
    // The three-centimetre file is removed whether the step passes or fails.
    EXPECT_FALSE(phone.FileExists(calibration_file::k3cm)) << c.crosstalk;
    Strings log = Logged(phone);
    EXPECT_EQ(Has(log, LogLine(kError, "Fail because offset(3cm)-offset(ct) <= 80\n")), c.result != 0) << c.crosstalk;
    if (c.result != 0) {
      // On failure nothing reaches NVRAM and no delta file is written.
      EXPECT_EQ(NvramWords(phone, PROX_CALI_LID), std::vector<int32_t>({0, 0, 0})) << c.crosstalk;
      EXPECT_FALSE(phone.FileExists(calibration_file::kDelta)) << c.crosstalk;
    }
  }
}

TEST(MerloProximity, AcceptedCrosstalkGoesToNvramDeltaFileAndDriver) {
  sim::Phone phone;
  phone.drivers().Script("samples PROX_READ_RAW 219");
  phone.WriteFile(calibration_file::k3cm, "300\n");
  // read_nvram prints the record with 7 first, then the crosstalk, the three-centimetre value and
  // the threshold.
  EXPECT_EQ(RunHost(phone, {"ProxUncoverCalibrate", "get_ct_value", "read_nvram"}),
            "ProxUncoverCalibrate=0\nget_ct_value=219\nrecord 7,219,300,219\n"
            "read_nvram=0\n");
  EXPECT_EQ(NvramWords(phone, PROX_CALI_LID), std::vector<int32_t>({219, 300, 219}));
  EXPECT_EQ(sim::Words(phone.ReadNvramBackup(PROX_CALI_LID)), std::vector<int32_t>({219, 300, 219}));
  // The delta is 300-219=81.
  EXPECT_EQ(phone.ReadFile(calibration_file::kDelta), "81\n");
  EXPECT_EQ(phone.drivers().State("als_ps.threshold_3cm"), "300");
  EXPECT_EQ(phone.drivers().State("als_ps.threshold_high"), "219");
  Strings requests = Requests(phone, "/dev/als_ps");
  ASSERT_GE(requests.size(), 2u);
  // The hand-over ends with clearing the calibration and then setting the threshold, in that
  // order.
  EXPECT_EQ(requests[requests.size() - 2], "PROX_CLEAR_CALI");
  EXPECT_EQ(requests.back().rfind("PROX_SET_THRESHOLD", 0), 0u) << requests.back();
  Strings log = Logged(phone);
  EXPECT_TRUE(Has(log, LogLine(kDebug, "3cm text to read = %d\n", 300)));
  EXPECT_TRUE(Has(log, LogLine(kDebug, " delta = %d\n", 81)));
  EXPECT_TRUE(Has(log, LogLine(kError, "Success Psensor calibrate ct value = %d \n", 219)));
}

// The crosstalk step with 300 from the three-centimetre step and the NVRAM
// service failing as `fault` says.
sim::PhoneCase CrosstalkWithNvramFault(const std::string& fault, const std::string& result) {
  // A prepare step adds the NVRAM fault and the 300 file before the run; 100 against 300 gives a
  // difference of 200, so only NVRAM decides the result.
  return {.label = fault,
          .prepare =
              [fault](sim::Phone& phone) {
                phone.AddNvramFault(fault);
                phone.WriteFile(calibration_file::k3cm, "300\n");
              },
          .scenario = "samples PROX_READ_RAW 100",
          .argv = Calls({"ProxUncoverCalibrate"}),
          .err = "ProxUncoverCalibrate=" + result + "\n"};
}

TEST(MerloProximity, NvramFailures) {
  const struct {
    HostCase host;
    bool delta_written;
  } cases[] = {
      {{CrosstalkWithNvramFault("18 deny", "-1"),
        {LogLine(kError, "nvram open = -1\n"), LogLine(kError, "Fail config_write_to_nv: -1\n"),
         LogLine(kError, "Fail save to nv!\n")}},
       false},
      {{CrosstalkWithNvramFault("18 unwritable", "-1"),
        {LogLine(kError, "nvram write = 9(Bad file descriptor)\n"), LogLine(kError, "Fail config_write_to_nv: -1\n"),
         LogLine(kError, "Fail save to nv!\n")}},
       false},
      {{CrosstalkWithNvramFault("backup fail", "0"), {}}, true},  // an unconfirmed backup still counts as saved
  };
  // Check returns the phone, so whether the delta file was written can be checked per case.
  for (const auto& c : cases)
    EXPECT_EQ(Check(c.host)->FileExists(calibration_file::kDelta), c.delta_written) << c.host.run.label;
}

// A record with less room than the 12-byte image is refused before anything
// moves: the calibration fails with "Fail save to nv!" and -1, a read clears
// the record as every failed read does; the stored record stays.
TEST(MerloProximity, RecordsSmallerThanTheImageAreRefused) {
  // Stored record 1,2,3; sizes 1, 4 and 11 are below 12 and are refused, while 12 fits.
  const std::vector<uint8_t> kept = sim::WordBytes({1, 2, 3});
  for (int size : {1, 4, 11, 12}) {
    const bool fits = size == 12;
    SCOPED_TRACE("18 size " + std::to_string(size));
    sim::Phone phone;
    phone.WriteNvram(PROX_CALI_LID, kept);
    phone.AddNvramFault("18 size " + std::to_string(size));
    // A refused read still returns 0 but prints an all-zero record.
    EXPECT_EQ(RunHost(phone, {"read_nvram"}),
              fits ? "record 7,1,2,3\nread_nvram=0\n" : "record 0,0,0,0\nread_nvram=0\n");
    phone.drivers().Script("samples PROX_READ_RAW 100");
    phone.WriteFile(calibration_file::k3cm, "300\n");
    // 100 against 300 passes the difference check, so the result depends only on whether the
    // record fits.
    EXPECT_EQ(RunHost(phone, {"ProxUncoverCalibrate"}),
              std::string("ProxUncoverCalibrate=") + (fits ? "0" : "-1") + "\n");
    // A refused write leaves the old 1,2,3 record intact.
    EXPECT_EQ(phone.ReadNvram(PROX_CALI_LID), fits ? sim::WordBytes({100, 300, 100}) : kept);
    EXPECT_EQ(phone.FileExists(calibration_file::kDelta), fits);
    Strings log = Logged(phone);
    EXPECT_EQ(Has(log, LogLine(kError, "nvram read = 5(Input/output error)\n")), !fits);
    EXPECT_EQ(Has(log, LogLine(kError, "nvram write = 5(Input/output error)\n")), !fits);
    EXPECT_EQ(Has(log, LogLine(kError, "Fail config_write_to_nv: %d\n", -1)), !fits);
    EXPECT_EQ(Has(log, LogLine(kError, "Fail save to nv!\n")), !fits);
  }
}

TEST(MerloProximity, ReadNvramFailureClearsTheRecord) {
  sim::Phone phone;
  // Twelve bytes, three 32-bit words, which the first read prints after the leading 7.
  phone.WriteNvram(PROX_CALI_LID, {120, 0, 0, 0, 0x84, 3, 0, 0, 0xb0, 1, 0, 0});
  EXPECT_EQ(RunHost(phone, {"read_nvram"}), "record 7,120,900,432\nread_nvram=0\n");
  phone.AddNvramFault("18 unreadable");
  // An unreadable record is cleared to zeros, and the call still returns 0.
  EXPECT_EQ(RunHost(phone, {"read_nvram"}), "record 0,0,0,0\nread_nvram=0\n");
  phone.AddNvramFault("18 deny");
  // A denied open returns -1 and prints 7 with zeroed words.
  EXPECT_EQ(RunHost(phone, {"read_nvram"}), "record 7,0,0,0\nread_nvram=-1\n");
}

TEST(MerloProximity, DriverHandOverFailures) {
  // Hand-over failures are logged, but set_to_driver still returns 0; a failed clear also logs a
  // failed close.
  const HostCase cases[] = {
      {{.scenario = "fail PROX_CLEAR_CALI errno 5",
        .argv = Calls({"set_to_driver"}),
        .err = "set_to_driver=0\n",
        .steps = Strings{"PROX_CLEAR_CALI = -1 errno 5"}},
       {LogLine(kError, "alsps_set_cali fail!"), LogLine(kError, "alsps_close() -1\n")}},
      {{.scenario = "fail PROX_SET_THRESHOLD errno 22", .argv = Calls({"set_to_driver"}), .err = "set_to_driver=0\n"},
       {LogLine(kError, "alsps_set_threhold fail!")}},
  };
  for (const HostCase& c : cases) Check(c);
}

// ---- light calibration ----

std::string LightSamples(const std::vector<int>& run) {
  // Builds a driver script line of light readings.
  std::string line = "samples LIGHT_READ_RAW";
  for (int v : run) line += " " + std::to_string(v);
  return line;
}

TEST(MerloLightCalibration, SteadySourceSetsTheFactor) {
  sim::Phone phone;
  // Six kept samples alternating 398 and 402 average 400 with spread 2.0, giving factor 500,
  // logged as 0.500.
  phone.drivers().Script(LightSamples({400, 400, 400, 400, 400, 398, 402, 398, 402, 398, 402}));
  EXPECT_EQ(RunHost(phone, {"light_cali", "get_light_ct", "get_ct_value"}),
            "light_cali=0\nget_light_ct=500\nget_ct_value=400\n");
  EXPECT_EQ(phone.drivers().State("als_ps.light_cali"), "500");
  Strings log = Logged(phone);
  EXPECT_TRUE(Has(log, LogLine(kDebug, "raw_variance = %.1f\n", 2.0)));
  EXPECT_TRUE(Has(log, LogLine(kError, "Success Light sensor calibrate factor = %.3f \n", 0.5)));
  EXPECT_TRUE(Has(log, "6 Success Light sensor calibrate factor = 0.500 \n"));
}

TEST(MerloLightCalibration, DimLightRetriesThreeTimesAndKeepsTheOldFactor) {
  sim::Phone phone;
  // A first calibration at 400, then a steady 40.
  std::vector<int> samples(11, 400);
  // Eleven 400s calibrate the first run; the single 40 then serves the second call's runs.
  samples.push_back(40);
  phone.drivers().Script(LightSamples(samples));
  EXPECT_EQ(RunHost(phone, {"light_cali", "light_cali", "get_light_ct", "get_ct_value"}),
            "light_cali=0\nlight_cali=0\nget_light_ct=500\nget_ct_value=40\n");
  Strings requests = Requests(phone, "/dev/als_ps");
  // One run for the first call, then four for the second (the first try and three retries).
  EXPECT_EQ(Count(requests, "LIGHT_SET_POWER 1"), 5);  // one run, then four
  // The factor is sent only once, so the second call keeps 500 while get_ct_value shows 40.
  EXPECT_EQ(Count(requests, "LIGHT_SET_CALI 500"), 1);
  Strings log = Logged(phone);
  EXPECT_EQ(Count(log, LogLine(kDebug, " I think the factor is too lager, goto lux_retry................\n")), 3);
  // 40 lies outside the (50,500) range the log reports.
  EXPECT_TRUE(
      Has(log, LogLine(kError, "Fail to calibrate lsensor lux is out of range(%d,%d)! lux = %d\n", 50, 500, 40)));
}

TEST(MerloLightCalibration, UnsteadySourceGivesUpAfterFourRuns) {
  sim::Phone phone;
  // Every run: five warm-ups, then six samples with a spread of 20.
  std::vector<int> samples;
  // Four identical runs, each with a spread of 20, above the limit of 10.
  for (int run = 0; run < 4; ++run)
    for (int v : {200, 200, 200, 200, 200, 180, 220, 180, 220, 180, 220}) samples.push_back(v);
  phone.drivers().Script(LightSamples(samples));
  // light_cali still returns 0 after giving up; no factor is set, so get_light_ct stays 0.
  EXPECT_EQ(RunHost(phone, {"light_cali", "get_light_ct"}), "light_cali=0\nget_light_ct=0\n");
  Strings requests = Requests(phone, "/dev/als_ps");
  EXPECT_EQ(Count(requests, "LIGHT_SET_POWER 1"), 4);
  EXPECT_EQ(Count(requests, "LIGHT_SET_CALI 1000"), 0);
  Strings log = Logged(phone);
  EXPECT_EQ(Count(log, LogLine(kDebug, "Goto loop................\n")), 3);
  EXPECT_TRUE(Has(log, LogLine(kError, "Fail Lux calibrate, because lux source not good, return!\n")));
}

TEST(MerloLightCalibration, SpreadOfExactlyTenIsSteadyEnough) {
  const struct {
    std::vector<int> first_series;
    int runs;
  } cases[] = {
      {{190, 210, 190, 210, 190, 210}, 1},  // spread 10
      {{185, 185, 185, 185, 195, 212}, 2},  // spread 10.007, the nearest whole counts give above it
  };
  for (const auto& c : cases) {
    sim::Phone phone;
    // Five warm-ups, then the case's six samples, then 200 repeated for any further run.
    std::vector<int> samples(5, 200);  // warm-ups
    samples.insert(samples.end(), c.first_series.begin(), c.first_series.end());
    samples.push_back(200);  // a steady source from then on
    phone.drivers().Script(LightSamples(samples));
    // A steady 200 gives factor 1000 in both cases; only the number of runs differs.
    EXPECT_EQ(RunHost(phone, {"light_cali", "get_light_ct"}), "light_cali=0\nget_light_ct=1000\n");
    EXPECT_EQ(Count(Requests(phone, "/dev/als_ps"), "LIGHT_SET_POWER 1"), c.runs);
    EXPECT_EQ(Count(Logged(phone), LogLine(kDebug, "Goto loop................\n")), c.runs - 1);
  }
}

TEST(MerloLightCalibration, Failures) {
  const HostCase cases[] = {
      // The driver refuses the factor (500 from a steady 400).
      {{.scenario = LightSamples({400}) + "\nfail LIGHT_SET_CALI errno 22",
        .argv = Calls({"light_cali", "get_light_ct"}),
        .err = "light_cali=-1\nget_light_ct=500\n"},
       {LogLine(kError, "Fail to calibrate lsensor\n")}},
      {{.scenario = LightSamples({30}) + "\nfail LIGHT_READ_RAW errno 5",
        .argv = Calls({"light_cali", "get_light_ct"}),
        .err = "light_cali=-2\nget_light_ct=0\n"},
       {LogLine(kError, "Fail read light sensor data : -2\n")}},
      // In a retry.
      {{.scenario = LightSamples({30}) + "\nfail LIGHT_READ_RAW errno 5 after 11",
        .argv = Calls({"light_cali", "get_light_ct"}),
        .err = "light_cali=-2\nget_light_ct=0\n"},
       {LogLine(kError, "Fail read light sensor data : -2\n")}},
  };
  for (const HostCase& c : cases) Check(c);
}

// ---- motion sensors ----

TEST(MerloMotionSensors, TextAnswerIsLoggedInDecimal) {
  const HostCase cases[] = {
      {{.scenario = "samples MAG_READ_TEXT \"10 20 30\"",
        .argv = Calls({"msensor_cali"}),
        .err = "msensor_cali=0\n",
        .steps = Strings{"MAG_SET_POWER 1", "pause 0.500", "MAG_READ_TEXT", "MAG_SET_POWER 0"}},
       {LogLine(kDebug, "read /dev/msensor sensor data: 10 20 30 111111111111\n"),
        LogLine(kDebug, "read /dev/msensor sensor data: 16,32,48\n\n")}},
      {{.scenario = "set gsensor.start_reply text",
        .argv = Calls({"acc_cali"}),
        .err = "acc_cali=0\n",
        .steps = Strings{"ACC_SET_POWER 1", "pause 0.500", "ACC_START_STATIC_CALI", "ACC_SET_POWER 0"}},
       {LogLine(kDebug, "read /dev/gsensor sensor data: c fffffff8 1e 111111111111\n"),
        LogLine(kDebug, "read /dev/gsensor sensor data: 12,-8,30\n\n")}},
      {{.argv = Calls({"gy_cali"}),
        .err = "gy_cali=0\n",
        .steps = Strings{"GYRO_SET_POWER 1", "pause 0.500", "GYRO_START_STATIC_CALI", "GYRO_SET_POWER 0"}},
       {LogLine(kDebug, "read /dev/gyroscope sensor data: 5 fffffffd 2 111111111111\n"),
        LogLine(kDebug, "read /dev/gyroscope sensor data: 5,-3,2\n\n")}},
  };
  // Passing empty options keeps the 0.5 s pauses in the compared steps.
  for (const HostCase& c : cases) Check(c, {});  // pauses kept
}

TEST(MerloMotionSensors, SwitchedOffAndClosedOnEveryPath) {
  const HostCase cases[] = {
      // The failed switch-on is followed by the switch-off all the same.
      {{.scenario = "fail MAG_SET_POWER errno 5",
        .argv = Calls({"msensor_cali"}),
        .err = "msensor_cali=-1\n",
        .steps = Strings{"MAG_SET_POWER = -1 errno 5", "MAG_SET_POWER 0"}},
       {LogLine(kDebug, "init /dev/msensor sensor failed\n")}},
      {{.scenario = "fail MAG_READ_TEXT errno 5",
        .argv = Calls({"msensor_cali"}),
        .err = "msensor_cali=-1\n",
        .steps = Strings{"MAG_SET_POWER 1", "MAG_READ_TEXT = -1 errno 5", "MAG_SET_POWER 0"}},
       {LogLine(kDebug, "read /dev/msensor sensor failed\n")}},
      {{.scenario = "absent /dev/msensor",
        .argv = Calls({"msensor_cali"}),
        .err = "msensor_cali=-1\n",
        .steps = Strings{}},
       {LogLine(kDebug, "open sensor failed = /dev/msensor\n")}},
  };
  for (const HostCase& c : cases) Check(c);
}

// ---- SAR ----

TEST(MerloSar, WrappersHandOnLibtarvosResults) {
  sim::Phone phone;
  // Register 18 holds 0x12, which the read returns as 18.
  phone.drivers().Script("set sar.reg.18 0x12");
  std::string printed;
  EXPECT_EQ(RunHost(phone,
                    {"sar_read_reg_crosstalk", "18", "sar_write_reg_crosstalk", "5", "77",
                     "sar_dump_corsstalk", "sar_cali_crosstalk"},
                    &printed),
            "sar_read_reg_crosstalk=18\nsar_write_reg_crosstalk=0\ncount 15\n"
            "sar_dump_corsstalk=0\nsar_cali_crosstalk=0\n");
  // The write reaches the driver state directly.
  EXPECT_EQ(phone.drivers().State("sar.reg.5"), "77");
  // libtarvo's own messages, not the wrappers'.
  EXPECT_NE(printed.find("dump data success\n"), std::string::npos) << printed;
  // Calibration leaves the SAR device switched on.
  EXPECT_EQ(phone.drivers().State("sar.power"), "1");
}

TEST(MerloSar, FailuresReachTheCaller) {
  sim::Phone phone;
  // Every register access fails, so read, write and dump give -3; calibration fails once and gives
  // -1.
  phone.drivers().Script("fail SAR_REG_ACCESS errno 5 always\nfail SAR_CALIBRATE errno 5");
  std::string printed;
  EXPECT_EQ(RunHost(phone,
                    {"sar_read_reg_crosstalk", "18", "sar_write_reg_crosstalk", "5", "77",
                     "sar_dump_corsstalk", "sar_cali_crosstalk"},
                    &printed),
            "sar_read_reg_crosstalk=-3\nsar_write_reg_crosstalk=-3\ncount -1\n"
            "sar_dump_corsstalk=-3\nsar_cali_crosstalk=-1\n");
  // The keep-running flag: still switched on after the failed calibration.
  EXPECT_EQ(phone.drivers().State("sar.power"), "1");
  // Even the failed calibration never switches the device off.
  EXPECT_EQ(Count(Requests(phone, "/dev/sar"), "SAR_SET_POWER 0"), 0);
}

}  // namespace
