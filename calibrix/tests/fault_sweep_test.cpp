// Every calibration with each driver request it makes and each NVRAM failure
// rule failing in turn: no crash, no hang, and no "pass " or Success verdict
// unless the table says why the fault leaves the calibration good.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "sensors/proximity_files.h"
#include "sim/fault_sweep.h"
#include "sim/phone.h"

namespace {

// What a station reads: "pass " may follow a report without a line end.
bool Succeeded(const sim::RunResult& run) {
  return run.out.find("pass ") != std::string::npos || run.out.find("Success") != std::string::npos;
}

std::vector<std::string> Calibration(const std::string& type, std::vector<std::string> more = {}) {
  std::vector<std::string> argv = {"calibrix", "-w", "calibration", "-t", type};
  argv.insert(argv.end(), more.begin(), more.end());
  return argv;
}

// The crosstalk step ends with one read of the driver offset (power on, five
// warm-up reads, the offset read, power off) whose result it ignores: the
// step has its crosstalk value by then.
const char kOffsetRead[] = "the crosstalk step ignores its offset read";

std::vector<sim::SweptRun> Calibrations() {
  return {
      {.label = "calibration g", .argv = Calibration("g")},
      {.label = "calibration m", .argv = Calibration("m")},
      {.label = "calibration l", .argv = Calibration("l")},
      {.label = "calibration b", .argv = Calibration("b")},
      {.label = "calibration s", .argv = Calibration("s")},
      {.label = "calibration p 0cm",
       .scenario = "samples PROX_READ_RAW 60",
       .argv = Calibration("p", {"-m", "0cm"}),
       .exceptions = {{"PROX_START_NOCOVER_CALI first", "a refused no-cover start is retried with forced power-down"},
                      {"PROX_SET_POWER last", kOffsetRead},
                      {"PROX_READ_RAW last", kOffsetRead},
                      {"PROX_READ_STATE_OFFSET first", kOffsetRead},
                      {"PROX_READ_STATE_OFFSET always", kOffsetRead}}},
      {.label = "calibration p 3cm",
       .prepare = [](sim::Phone& phone) { phone.WriteFile(calibration_file::kCt, "60\n"); },
       .scenario = "samples PROX_READ_RAW 600",
       .argv = Calibration("p", {"-m", "3cm"}),
       // Records with less room than the 12-byte image are refused, never a pass.
       .extra_nvram_rules = {"18 size 4", "18 size 11"},
       .exceptions = {{"18 unreadable", "the step writes the record without reading it"},
                      {"18 short", "the step writes the record without reading it"},
                      {"18 size 65536", "a larger record still takes the whole 12-byte image"},
                      {"backup fail", "a failed backup counts as success"}}},
  };
}

class CalibrixFaultSweep : public testing::TestWithParam<sim::SweptRun> {};

TEST_P(CalibrixFaultSweep, NoCrashHangOrFalseSuccess) {
  sim::SweptRun run = GetParam();
  run.succeeded = Succeeded;
  sim::SweepFaults(run);
}

std::string TestName(const testing::TestParamInfo<sim::SweptRun>& param) {
  std::string name;
  for (char c : param.param.label) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Each, CalibrixFaultSweep, testing::ValuesIn(Calibrations()), TestName);

}  // namespace
