// Both proximity steps killed at each of their writes to NVRAM and to the
// temporary files: the record is the old one or the new one, each file holds
// its old number, its new number or none yet (the step removes and creates a
// file before it writes it), and running the step again completes it.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "phone_helpers.h"
#include "sensors/proximity_files.h"
#include "sim/crash_safety.h"

namespace {

using namespace calibrix_test;

// A temporary file before and after the step; nullopt: no file.
struct StoredFile {
  const char* path;
  std::optional<std::string> before;
  std::optional<std::string> after;
};

struct Case {
  std::string label;
  std::string scenario;
  Args argv;
  std::vector<StoredFile> files;
  std::vector<int32_t> record_before;  // NVRAM file 18
  std::vector<int32_t> record_after;
  int writes;
};

std::string Shown(const std::optional<std::string>& text) { return text ? "\"" + *text + "\"" : "no file"; }

void Prepare(sim::Phone& phone, const Case& c) {
  phone.drivers().Script(c.scenario);
  phone.WriteNvram(18, sim::WordBytes(c.record_before));
  for (const StoredFile& file : c.files)
    if (file.before) phone.WriteFile(file.path, *file.before);
}

std::optional<std::string> Contents(const sim::Phone& phone, const char* path) {
  if (!phone.FileExists(path)) return std::nullopt;
  return phone.ReadFile(path);
}

const std::vector<int32_t> kPrevious = {50, 500, 236};

std::vector<Case> ProximitySteps() {
  return {
      {.label = "crosstalk step",
       .scenario = "samples PROX_READ_RAW 60\nsamples PROX_READ_STATE_OFFSET 0x10123",
       .argv = Calibrix("calibration", "p", {"-m", "0cm"}),
       .files = {{calibration_file::kCt, "50\n", "60\n"},
                 {calibration_file::kOffset, "7\n", "291\n"},
                 {calibration_file::kDelta, "450\n", std::nullopt},
                 {calibration_file::k3cm, "500\n", "500\n"},
                 {calibration_file::k5cm, "236\n", "236\n"}},
       .record_before = kPrevious,
       .record_after = kPrevious,
       .writes = 2},
      {.label = "three-centimetre step",
       .scenario = "samples PROX_READ_RAW 600",
       .argv = Calibrix("calibration", "p", {"-m", "3cm"}),
       .files = {{calibration_file::kCt, "60\n", "60\n"},
                 {calibration_file::k3cm, "500\n", "600\n"},
                 {calibration_file::k5cm, "236\n", "276\n"},
                 {calibration_file::kDelta, "450\n", "540\n"}},
       .record_before = kPrevious,
       .record_after = {60, 600, 276},
       .writes = 4},
  };
}

TEST(CalibrixCrashSafety, KilledAtEachWriteLeavesWholeRecordsAndTheNextRunCompletes) {
  for (const Case& c : ProximitySteps()) {
    SCOPED_TRACE(c.label);
    auto check_complete = [&c](const sim::Phone& phone, const sim::RunResult& run) {
      EXPECT_NE(run.out.find("pass "), std::string::npos) << run.out;
      EXPECT_EQ(run.status, 0);
      EXPECT_EQ(sim::Words(phone.ReadNvram(18)), c.record_after);
      for (const StoredFile& file : c.files) EXPECT_EQ(Contents(phone, file.path), file.after) << file.path;
    };
    const sim::KilledRuns runs = sim::KillAtEachWrite(
        [&c](sim::Phone& phone) { Prepare(phone, c); }, c.argv,
        [&](sim::Phone& phone, int) {
          const std::vector<int32_t> record = sim::Words(phone.ReadNvram(18));
          EXPECT_TRUE(record == c.record_before || record == c.record_after)
              << "record " << ::testing::PrintToString(record);
          for (const StoredFile& file : c.files) {
            const std::optional<std::string> now = Contents(phone, file.path);
            EXPECT_TRUE(now == file.before || now == file.after || now == std::nullopt || now == "")
                << file.path << " holds " << Shown(now) << ", neither " << Shown(file.before) << " nor "
                << Shown(file.after);
          }
          check_complete(phone, phone.Run(c.argv));
        });
    EXPECT_EQ(runs.writes, c.writes);
    if (runs.phone) check_complete(*runs.phone, runs.completed);
  }
}

// After a killed crosstalk step the three-centimetre step either uses the
// crosstalk value the file holds whole or refuses: it never calibrates
// against a crosstalk nobody measured.
TEST(CalibrixCrashSafety, AKilledCrosstalkStepNeverMisleadsTheThreeCentimetreStep) {
  const Case crosstalk = ProximitySteps()[0];
  sim::KillAtEachWrite(
      [&crosstalk](sim::Phone& phone) { Prepare(phone, crosstalk); }, crosstalk.argv,
      [](sim::Phone& phone, int) {
        const std::optional<std::string> ct = Contents(phone, calibration_file::kCt);
        phone.drivers().Script("samples PROX_READ_RAW 600");
        const sim::RunResult run = phone.Run(Calibrix("calibration", "p", {"-m", "3cm"}));
        const std::vector<int32_t> record = sim::Words(phone.ReadNvram(18));
        if (ct == "50\n" || ct == "60\n") {
          const int32_t value = std::stoi(*ct);
          EXPECT_NE(run.out.find("pass "), std::string::npos) << run.out;
          EXPECT_EQ(record, (std::vector<int32_t>{value, 600, (600 - value) * 2 / 5 + value}));
        } else {
          EXPECT_EQ(run.out.find("pass "), std::string::npos) << run.out;
          EXPECT_EQ(record, kPrevious) << "crosstalk file: " << Shown(ct);
        }
      });
}

}  // namespace
