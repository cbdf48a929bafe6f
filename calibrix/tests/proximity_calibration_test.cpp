// The two-step proximity calibration on the phone: the crosstalk step, the
// three-centimetre step in a later run, their files, the NVRAM record and
// the thresholds the driver receives.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "phone_helpers.h"

namespace calibrix_test {
namespace {

// Files the two steps leave on the phone: the crosstalk step writes the crosstalk and offset
// files, and the three-centimetre step writes the 3cm, 5cm and delta files, each holding one
// decimal number and a newline.
const char kCtFile[] = "/mnt/vendor/nvcfg/sensor/psensor_ct_tmp.txt";
const char kOffsetFile[] = "/mnt/vendor/nvcfg/sensor/psensor_offset_tmp.txt";
const char k3cmFile[] = "/mnt/vendor/nvcfg/sensor/psensor_3cm_tmp.txt";
const char k5cmFile[] = "/mnt/vendor/nvcfg/sensor/psensor_5cm_tmp.txt";
const char kDeltaFile[] = "/mnt/vendor/nvcfg/sensor/psensor_3cm_ct_delta.txt";
// Each step sets its own property to "1" when it passes. Any run resets both to "0" before it
// samples, and a failed step leaves them at "0".
const char kCtProperty[] = "persist.vendor.sensors_prox_ct_calibrate";
const char k3cmProperty[] = "persist.vendor.sensors_p_three_calibrate";

// Without -m, the calibration verb runs the crosstalk step; "-m 3cm" selects the three-centimetre
// step, which reads the crosstalk file left by an earlier run.
const Args kCrosstalkStep = Calibrix("calibration", "p");
const Args k3cmStep = Calibrix("calibration", "p", {"-m", "3cm"});

// The 12-byte image of NVRAM record 18, holding crosstalk, three-centimetre and five-centimetre
// values as words in that order, compared byte for byte with what ReadNvram returns.
std::vector<uint8_t> Image(int32_t ct, int32_t at_3cm, int32_t at_5cm) { return sim::WordBytes({ct, at_3cm, at_5cm}); }

// Prepares a phone holding `text` in the crosstalk file, as the crosstalk
// step leaves it.
std::function<void(sim::Phone&)> CrosstalkFile(const std::string& text) {
  // Captures the text by copy, so the returned preparation still holds it after the caller's
  // string is gone.
  return [=](sim::Phone& phone) { phone.WriteFile(kCtFile, text); };
}

// One sampling pass as the trace shows it: power on, five warm-up reads 0.1 s apart, six kept
// reads 0.2 s apart, then power off. The arguments are the raw values the script hands to each
// group.
Steps ProxSeries(int warmup, int kept) {
  return Join({{"PROX_SET_POWER 1"}, Repeat(5, {"pause 0.100", "PROX_READ_RAW -> " + std::to_string(warmup)}),
               Repeat(6, {"pause 0.200", "PROX_READ_RAW -> " + std::to_string(kept)}),
               {"PROX_SET_POWER 0"}});
}

// A path the tool cannot create its file at: a directory with something in
// it, so that removing it fails too.
void Block(sim::Phone& phone, const std::string& path) {
  // Writing a file beneath `path` makes `path` a non-empty directory, so both creating a file
  // there and deleting it fail.
  phone.WriteFile(path + "/occupied", "");
}

// A file whose text is accepted into the stream's buffer and lost when it
// is written out.
void Full(sim::Phone& phone, const std::string& path) {
  // The symlink is made on the host side, so the phone's parent directories must exist first.
  std::filesystem::create_directories(std::filesystem::path(phone.HostPath(path)).parent_path());
  // Writes to /dev/full fail with ENOSPC, but a buffered stream accepts the text and only fails
  // when it flushes or closes.
  ASSERT_EQ(symlink("/dev/full", phone.HostPath(path).c_str()), 0);
}

// Both steps run on one phone: the second run finds only what the first left in files and
// properties.
TEST(CalibrixProximityCalibration, CrosstalkThenThreeCentimetresInSeparateRuns) {
  sim::Phone phone;
  // Crosstalk 100; the state word's low half 0x123 is the driver's offset.
  phone.drivers().Script(
      "samples PROX_READ_RAW 9 9 9 9 9 100\nsamples PROX_READ_STATE_OFFSET 65827");
  // Any value other than "1" shows that the step itself sets the property.
  phone.SetProperty(kCtProperty, "7");
  sim::RunResult run = phone.Run(kCrosstalkStep);
  EXPECT_EQ(run.out, "pass \n");
  EXPECT_EQ(run.status, 0);
  // The raw series reads 9 five times, then 100 for every later read; only the kept 100s reach the
  // crosstalk file.
  EXPECT_EQ(TraceSteps(phone),
            Join({{"PROX_START_NOCOVER_CALI 0", "pause 0.500", "pause 0.500"}, ProxSeries(9, 100),
                  // one state read for the offset, not shown
                  {"PROX_SET_POWER 1", "pause 0.200"},
                  Repeat(5, {"pause 0.100", "PROX_READ_RAW -> 100"}),
                  {"PROX_READ_STATE_OFFSET -> 65827", "pause 0.100", "PROX_SET_POWER 0"},
                  // the step sets its own property: the poll passes at once
                  {"pause 0.100"}}));
  EXPECT_EQ(phone.ReadFile(kCtFile), "100\n");
  // 65827 is 0x10123; its low half, 0x123, is 291.
  EXPECT_EQ(phone.ReadFile(kOffsetFile), "291\n");
  EXPECT_FALSE(phone.FileExists(k3cmFile));
  EXPECT_FALSE(phone.FileExists(k5cmFile));
  EXPECT_FALSE(phone.FileExists(kDeltaFile));
  EXPECT_EQ(phone.GetProperty(kCtProperty), "1");
  EXPECT_EQ(phone.GetProperty(k3cmProperty), "0");
  // After the crosstalk step alone, record 18 still holds the all-zero image and has no backup.
  EXPECT_EQ(phone.ReadNvram(18), Image(0, 0, 0));  // the crosstalk step writes no NVRAM
  EXPECT_TRUE(phone.ReadNvramBackup(18).empty());

  // Clearing the trace makes the next comparison cover only the three-centimetre run.
  phone.ClearTrace();
  phone.drivers().Script("samples PROX_READ_RAW 600");
  run = phone.Run(k3cmStep);
  EXPECT_EQ(run.out, "pass \n");
  EXPECT_EQ(run.status, 0);
  Steps steps = TraceSteps(phone);
  // The poll waits in 0.1 s rounds until the property reads "1", so its count depends on timing.
  // Fewer than 101 rounds means it did not run to its limit, which the threshold-failure test
  // shows as 101.
  int rounds = TakePollRounds(&steps);
  EXPECT_GE(rounds, 1);
  EXPECT_LT(rounds, 101);
  // The thresholds follow from crosstalk 100 and reading 600: 5cm = 0.4 × (600 − 100) + 100 = 300,
  // sent as "0,0,600,300" after the calibration is cleared.
  EXPECT_EQ(steps, Join({ProxSeries(600, 600),
                         {"PROX_CLEAR_CALI", "PROX_SET_THRESHOLD 0,0,600,300"}}));
  EXPECT_EQ(phone.ReadFile(kCtFile), "100\n");
  EXPECT_EQ(phone.ReadFile(k3cmFile), "600\n");
  EXPECT_EQ(phone.ReadFile(k5cmFile), "300\n");
  // The delta is 600 − 100 = 500.
  EXPECT_EQ(phone.ReadFile(kDeltaFile), "500\n");
  EXPECT_EQ(phone.ReadNvram(18), Image(100, 600, 300));
  // Record 18 and its backup receive the same image.
  EXPECT_EQ(phone.ReadNvramBackup(18), Image(100, 600, 300));
  EXPECT_EQ(phone.drivers().State("als_ps.threshold_3cm"), "600");
  EXPECT_EQ(phone.drivers().State("als_ps.threshold_high"), "300");
  EXPECT_EQ(phone.GetProperty(k3cmProperty), "1");
  // Priority 3 entries; the messages must match exactly, including their newlines and leading
  // spaces.
  EXPECT_TRUE(Logged(phone, 3, "ct text to read = 100\n"));
  EXPECT_TRUE(Logged(phone, 3, " delta = 500\n"));

  // getconfig reads back the crosstalk, delta and three-centimetre values stored by the two steps.
  run = phone.Run({"calibrix", "-w", "getconfig", "-t", "p"});
  EXPECT_EQ(run.out, "Success getconfig Psensor : CT = 100   delta = 500   3cm = 600   \n");
  EXPECT_EQ(run.status, 0);
}

// Each row gives the crosstalk text and the raw reading, followed by the expected 5cm threshold
// and delta. For example, 600 and 100 give 0.4 × (−500) + 600 = 400, and a delta of 100 − 600
// wrapped to 16 bits, 65036. Likewise 101 and 202 give 141.4, truncated to 141.
TEST(CalibrixProximityCalibration, ThreeCentimetreStepDerivesFromTheCrosstalkFile) {
  struct Case {
    std::string ct_text;
    int at_3cm;
    int ct, at_5cm, delta;
  } cases[] = {
      {"100\n", 600, 100, 300, 500},
      {"600\n", 100, 600, 400, 65036},
      {"101\n", 202, 101, 141, 101},
      {"40000\n", 40100, 40000, 40040, 100},  // read as 16 bits, taken unsigned
      {"\n 100\n", 600, 100, 300, 500},       // blank space before the number
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ct_text);
    // Check fails the test when the run's output differs from "pass \n"; the phone is returned for
    // the file and NVRAM checks.
    std::unique_ptr<sim::Phone> phone = Check({.prepare = CrosstalkFile(c.ct_text),
                                               .scenario = "samples PROX_READ_RAW " + std::to_string(c.at_3cm),
                                               .argv = k3cmStep,
                                               .out = "pass \n"});
    EXPECT_EQ(phone->ReadFile(k5cmFile), std::to_string(c.at_5cm) + "\n");
    EXPECT_EQ(phone->ReadFile(kDeltaFile), std::to_string(c.delta) + "\n");
    EXPECT_EQ(phone->ReadNvram(18), Image(c.ct, c.at_3cm, c.at_5cm));
    EXPECT_EQ(phone->drivers().State("als_ps.threshold_high"), std::to_string(c.at_5cm));
  }
}

// With no crosstalk file, the step still samples once, then stops before any threshold, poll or
// NVRAM write.
TEST(CalibrixProximityCalibration, ThreeCentimetreStepWithoutCrosstalkIsRefused) {
  std::unique_ptr<sim::Phone> phone = Check(
      {.prepare = [](sim::Phone& p) {
         p.WriteFile(k3cmFile, "555\n");
         p.WriteFile(k5cmFile, "333\n");
       },
       .argv = k3cmStep,
       .out = "Fail to calibrate,wrong oder,please run ct calibrate first!\nFail save to nv!\n",
       .status = 255,
       .steps = ProxSeries(100, 100)});  // no thresholds, no poll
  EXPECT_FALSE(phone->FileExists(k3cmFile));  // removed before the check
  // Only the 3cm file is removed; the stale 5cm file stays as it was.
  EXPECT_EQ(phone->ReadFile(k5cmFile), "333\n");
  EXPECT_EQ(phone->ReadNvram(18), Image(0, 0, 0));
  EXPECT_TRUE(phone->ReadNvramBackup(18).empty());
}

// A new crosstalk step deletes the old crosstalk, offset and delta files before writing its own,
// and leaves the 3cm and 5cm files in place.
TEST(CalibrixProximityCalibration, NewCrosstalkKeepsOlderThreeCentimetreFiles) {
  std::unique_ptr<sim::Phone> phone = Check({.prepare =
                                                 [](sim::Phone& p) {
                                                   p.WriteFile(kCtFile, "50\n");
                                                   p.WriteFile(kOffsetFile, "7\n");
                                                   p.WriteFile(k3cmFile, "600\n");
                                                   p.WriteFile(k5cmFile, "270\n");
                                                   p.WriteFile(kDeltaFile, "550\n");
                                                 },
                                             .argv = kCrosstalkStep,
                                             .out = "pass \n"});
  EXPECT_EQ(phone->ReadFile(kCtFile), "100\n");
  // With no state script, the offset file is rewritten here as 0.
  EXPECT_EQ(phone->ReadFile(kOffsetFile), "0\n");
  EXPECT_FALSE(phone->FileExists(kDeltaFile));
  EXPECT_EQ(phone->ReadFile(k3cmFile), "600\n");
  EXPECT_EQ(phone->ReadFile(k5cmFile), "270\n");
  // These log texts are matched exactly as the tool writes them.
  for (const char* message : {"Delta file exist,delete delta file!\n", "ct file exist,delete ct file!\n",
                              "offset file exist,delete ct file!\n"})
    EXPECT_TRUE(Logged(*phone, 3, message)) << message;
}

// Every file failure ends the step with -1 (status 255); what was written
// before stays, nothing after it happens.
TEST(CalibrixProximityCalibration, FileFailuresStopTheStep) {
  // Each row names the step, the fault, the exact output, and which files must or must not exist.
  // nvram_written is true only for the delta-file faults: in the three-centimetre step the 3cm
  // file, the crosstalk read and the 5cm file come before the NVRAM write, and the delta file
  // comes after it.
  struct Case {
    std::string label;
    bool three_cm;
    void (*prepare)(sim::Phone&);
    std::string out;
    std::vector<std::string> kept;     // files still there afterwards
    std::vector<std::string> missing;  // files never written
    bool nvram_written;
  } cases[] = {
      {"ct file blocked", false, [](sim::Phone& p) { Block(p, kCtFile); },
       "Fail to create ct tmp file!\nFail save to nv!\n", {}, {kOffsetFile}, false},
      {"offset file blocked", false, [](sim::Phone& p) { Block(p, kOffsetFile); },
       "Fail to create offset tmp file!\nFail save to nv!\n", {kCtFile}, {}, false},
      {"3cm file blocked", true, [](sim::Phone& p) { Block(p, k3cmFile); },
       "Fail to create 3cm tmp file!\nFail save to nv!\n", {kCtFile}, {k5cmFile, kDeltaFile}, false},
      {"crosstalk file without a number", true, [](sim::Phone& p) { p.WriteFile(kCtFile, "\n"); },
       "Fail to read ct tmp file!\nFail save to nv!\n", {kCtFile, k3cmFile}, {k5cmFile, kDeltaFile}, false},
      {"5cm file blocked", true, [](sim::Phone& p) { Block(p, k5cmFile); },
       "Fail to create ct tmp file!\nFail save to nv!\n", {kCtFile, k3cmFile}, {kDeltaFile}, false},
      {"5cm file full", true, [](sim::Phone& p) { Full(p, k5cmFile); },
       "Fail to save offset_5cm temp file!\nFail save to nv!\n", {kCtFile, k3cmFile}, {kDeltaFile}, false},
      {"delta file blocked", true, [](sim::Phone& p) { Block(p, kDeltaFile); },
       "Fail to creat delta file!\nFail save to nv!\n", {kCtFile, k3cmFile, k5cmFile}, {}, true},
      {"delta file full", true, [](sim::Phone& p) { Full(p, kDeltaFile); },
       "save delta file fail!\nFail save to nv!\n", {kCtFile, k3cmFile, k5cmFile}, {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::unique_ptr<sim::Phone> phone =
        Check({.label = c.label,
               .prepare =
                   [&c](sim::Phone& p) {
                     // The three-centimetre rows need a valid crosstalk file. c.prepare runs
                     // afterwards, so the "without a number" row overwrites it.
                     if (c.three_cm) p.WriteFile(kCtFile, "100\n");
                     c.prepare(p);
                     // A value other than "0" shows that the failing run resets the property.
                     p.SetProperty(kCtProperty, "5");
                   },
               .scenario = c.three_cm ? "samples PROX_READ_RAW 600" : "samples PROX_READ_RAW 100",
               .argv = c.three_cm ? k3cmStep : kCrosstalkStep,
               .out = c.out,
               .status = 255});
    for (const std::string& file : c.kept) EXPECT_TRUE(phone->FileExists(file)) << file;
    for (const std::string& file : c.missing) EXPECT_FALSE(phone->FileExists(file)) << file;
    // Record 18 holds the full image exactly when the failure came after the NVRAM write.
    EXPECT_EQ(phone->ReadNvram(18) == Image(100, 600, 300), c.nvram_written);
    // No thresholds and no poll after a failed step; the crosstalk step
    // never vouched for itself.
    Steps steps = TraceSteps(*phone);
    // Asserting first keeps back() off an empty trace.
    ASSERT_FALSE(steps.empty());
    // The step ends at power-off, so no calibration clear, threshold or poll follows the failure.
    EXPECT_EQ(steps.back(), "PROX_SET_POWER 0");
    for (const std::string& step : steps) EXPECT_NE(step, "PROX_CLEAR_CALI");
    EXPECT_EQ(phone->GetProperty(kCtProperty), "0");
  }
}

// With the 5cm file full, the log gets its own text, which differs from the message on the output.
TEST(CalibrixProximityCalibration, FullFileLogsItsOwnText) {
  sim::Phone phone;
  phone.WriteFile(kCtFile, "100\n");
  Full(phone, k5cmFile);
  phone.Run(k3cmStep);
  EXPECT_TRUE(Logged(phone, 3, "save offset_5cm temp file fail!\n"));
}

// Faults on record 18. Any record size below the 12-byte image fails with an I/O error, while a
// size of exactly 12 passes. A failed backup still passes because the record itself was written.
// The delta file is written only after a successful NVRAM write, so one flag covers both.
TEST(CalibrixProximityCalibration, NvramFailuresOfTheThreeCentimetreStep) {
  struct Case {
    std::string fault;
    std::string out;
    int status;
    bool delta_written;
  } cases[] = {
      {"18 unwritable",
       "write_nvram: nvram write = 9(Bad file descriptor)\nFail config_write_to_nv: -1\nFail save to nv!\n", 255,
       false},
      {"18 deny", "write_nvram: nvram open = -1\nFail config_write_to_nv: -1\nFail save to nv!\n", 255, false},
      // Nothing can be stored in a record with less room than the image:
      // never a pass.
      {"18 size 0",
       "write_nvram: nvram write = 5(Input/output error)\nFail config_write_to_nv: -1\nFail save to nv!\n", 255,
       false},
      {"18 size 1",
       "write_nvram: nvram write = 5(Input/output error)\nFail config_write_to_nv: -1\nFail save to nv!\n", 255,
       false},
      {"18 size 4",
       "write_nvram: nvram write = 5(Input/output error)\nFail config_write_to_nv: -1\nFail save to nv!\n", 255,
       false},
      {"18 size 11",
       "write_nvram: nvram write = 5(Input/output error)\nFail config_write_to_nv: -1\nFail save to nv!\n", 255,
       false},
      {"18 size 12", "pass \n", 0, true},
      // The record is written; only its backup failed.
      {"backup fail", "pass \n", 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    std::unique_ptr<sim::Phone> phone = Check({.prepare =
                                                   [&c](sim::Phone& p) {
                                                     p.WriteFile(kCtFile, "100\n");
                                                     p.AddNvramFault(c.fault);
                                                   },
                                               .scenario = "samples PROX_READ_RAW 600",
                                               .argv = k3cmStep,
                                               .out = c.out,
                                               .status = c.status});
    // The 5cm file is written before the NVRAM attempt, so it holds 300 in every row.
    EXPECT_EQ(phone->ReadFile(k5cmFile), "300\n");
    EXPECT_EQ(phone->FileExists(kDeltaFile), c.delta_written);
    EXPECT_EQ(phone->ReadNvram(18) == Image(100, 600, 300), c.delta_written);
  }
}

// A failed driver request prints "failed", and the step never sets its property, so the poll runs
// all 101 rounds. A failed calibration clear also skips the threshold request. NVRAM was written
// before the driver requests.
TEST(CalibrixProximityCalibration, ThresholdFailuresStillReachThePoll) {
  const sim::PhoneCase cases[] = {
      {.prepare = CrosstalkFile("100\n"),
       .scenario = "samples PROX_READ_RAW 600\nfail PROX_CLEAR_CALI errno 5",
       .argv = k3cmStep,
       .out = "set_to_driver: alsps_set_cali fail!alsps_close: alsps_close() -1\nfailed \n",
       .steps = Join({ProxSeries(600, 600), {"PROX_CLEAR_CALI = -1 errno 5"}, Repeat(101, {"pause 0.100"})})},
      {.prepare = CrosstalkFile("100\n"),
       .scenario = "samples PROX_READ_RAW 600\nfail PROX_SET_THRESHOLD errno 5",
       .argv = k3cmStep,
       .out = "set_to_driver: alsps_set_threhold fail!failed \n",
       .steps = Join({ProxSeries(600, 600), {"PROX_CLEAR_CALI", "PROX_SET_THRESHOLD = -1 errno 5"},
                      Repeat(101, {"pause 0.100"})})},
  };
  for (const sim::PhoneCase& c : cases) {
    SCOPED_TRACE(c.scenario);
    // Record 18 keeps the image even though the driver requests failed.
    EXPECT_EQ(Check(c)->ReadNvram(18), Image(100, 600, 300));
  }
}

// Both properties are set to "1" beforehand to show they are reset before the device is opened.
TEST(CalibrixProximityCalibration, FailedSamplingEndsBeforeAnyFile) {
  std::unique_ptr<sim::Phone> phone =
      Check({.prepare = sim::WithProperties({{kCtProperty, "1"}, {k3cmProperty, "1"}}),
             .scenario = "absent /dev/als_ps",
             .argv = kCrosstalkStep,
             .out = "alsps_open: Couldn't open als_ps (No such file or directory)"
                    "Fail read p sensor data : -1\n",
             .status = 255});
  EXPECT_EQ(phone->GetProperty(kCtProperty), "0");  // both steps' properties reset first
  EXPECT_EQ(phone->GetProperty(k3cmProperty), "0");
  EXPECT_FALSE(phone->FileExists(kCtFile));
}

TEST(CalibrixProximityCalibration, CrosstalkSamplingThatGivesUpWritesNothing) {
  // A crosstalk below the step's minimum makes the sampling give up with "failed".
  std::unique_ptr<sim::Phone> phone = Check({.scenario = "samples PROX_READ_RAW 20",  // below the crosstalk minimum
                                             .argv = kCrosstalkStep,
                                             .out = "failed \n"});
  EXPECT_FALSE(phone->FileExists(kCtFile));
  EXPECT_FALSE(phone->FileExists(kOffsetFile));
}

}  // namespace
}  // namespace calibrix_test
