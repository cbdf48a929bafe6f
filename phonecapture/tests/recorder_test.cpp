// The recorder on the simulated phone: what the program sees never changes,
// one file per process, and a failure stops recording with one log line.
#include <gtest/gtest.h>
#include <stdio.h>

#include <fstream>
#include <string>
#include <vector>

#include "recorded_run.h"
#include "sim/capture.h"
#include "sim/phone.h"
#include "sim/testing.h"

namespace {

using capture_test::CaptureDir;
using capture_test::RunRecorded;

// Failures and odd answers on every node the probe reaches; the probe prints
// each request's result, errno and answer.
constexpr char kOddPhone[] =
    "samples PROX_READ_RAW -5\n"
    "samples ACC_READ_TEXT \"1 2 3\"\n"
    "fail LIGHT_READ_RAW errno 5\n"
    "fail PROX_START_NOCOVER_CALI errno 16 always\n"
    "fail SAR_REG_ACCESS errno 13\n"
    "fail MISC_SD_GET_CID errno 110\n"
    "fail write errno 28\n"
    "set irtx.solution 1\n"
    "boot_mode \"meta\"\n";

TEST(Recorder, LeavesResultsErrnoAndAnswersAsTheyWere) {
  sim::Phone plain;
  plain.drivers().Script(kOddPhone);
  const sim::RunResult without = plain.Run({"sim_probe", "all"});

  sim::Phone recorded;
  recorded.drivers().Script(kOddPhone);
  CaptureDir dir(recorded);
  const sim::RunResult with = RunRecorded(recorded, dir.path(), {"sim_probe", "all"});
  EXPECT_EQ(with.out, without.out);
  EXPECT_EQ(with.err, without.err);
  EXPECT_EQ(with.status, without.status);
  EXPECT_EQ(sim::Timeline(recorded.TraceWithOpens(), {.outputs = true}),
            sim::Timeline(plain.TraceWithOpens(), {.outputs = true}));

  // And the capture holds every request, with what the driver took and gave.
  ASSERT_EQ(dir.Files().size(), 1u);
  std::vector<sim::TraceEntry> captured = sim::CaptureAsTrace(sim::ReadCapture(dir.Files()[0]));
  std::vector<sim::TraceEntry> boot_reads;
  std::erase_if(captured, [&](const sim::TraceEntry& e) {
    if (e.node != "/sys/class/BOOT/BOOT/boot/boot_mode") return false;
    if (e.request == "read") boot_reads.push_back(e);
    return true;
  });
  // A capture shows no payload of a failed request (the driver here refuses
  // one it decoded).
  std::vector<sim::TraceEntry> driver_trace = recorded.TraceWithOpens();
  for (sim::TraceEntry& e : driver_trace)
    if (e.result < 0) e.in.clear(), e.out.clear();
  EXPECT_EQ(sim::Timeline(captured, {.outputs = true}), sim::Timeline(driver_trace, {.outputs = true}));
  ASSERT_FALSE(boot_reads.empty());
  EXPECT_EQ(boot_reads[0].out, "meta");
}

TEST(Recorder, WritesOneFilePerProcessNamedByItsId) {
  sim::Phone phone;
  CaptureDir dir(phone);
  const sim::RunResult run =
      RunRecorded(phone, dir.path(), {"sh", "-c", "sim_probe sensors >/dev/null & sim_probe irtx >/dev/null; wait"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> files = dir.Files();
  // The shell has a capture too where it runs with the recorder (not under
  // emulation, where the preloads reach only the phone's programs).
  std::vector<std::string> seen;
  for (const std::string& file : files) {
    const sim::Capture capture = sim::ReadCapture(file);
    EXPECT_EQ(std::filesystem::path(file).filename().string(), std::to_string(capture.pid) + ".capture");
    if (capture.program == "sim_probe") {
      ASSERT_FALSE(capture.records.empty());
      seen.push_back(capture.records.front().path);
    } else {
      EXPECT_EQ(capture.records.size(), 0u) << "the shell reaches no node";
    }
  }
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen, (std::vector<std::string>{"/dev/als_ps", "/dev/irtx"}));
}

TEST(Recorder, AnUnwritableDirectoryStopsRecordingWithOneLogLine) {
  const std::vector<std::string> measure = {"calibrix", "-w", "measure", "-t", "p", "-c", "5"};
  sim::Phone plain;
  const sim::RunResult without = plain.Run(measure);

  sim::Phone phone;
  CaptureDir dir(phone);
  const std::string not_a_directory = dir.path() + "/file";
  std::ofstream(not_a_directory) << "x";
  const sim::RunResult with = RunRecorded(phone, not_a_directory, measure);
  EXPECT_EQ(with.out, without.out);
  EXPECT_EQ(with.status, without.status);
  const std::vector<std::string> said = sim::LogLines(phone, "phonecapture");
  ASSERT_EQ(said.size(), 1u) << "once, however many records followed";
  EXPECT_EQ(said[0].rfind("6 recording stopped: " + not_a_directory + "/", 0), 0u) << said[0];
  EXPECT_NE(said[0].find(".capture: Not a directory"), std::string::npos) << said[0];
  EXPECT_EQ(sim::LogLines(phone, "calibrix"), sim::LogLines(plain, "calibrix"));
}

}  // namespace
