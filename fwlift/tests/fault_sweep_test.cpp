// fwlift's download with each driver request failing in turn: no crash, no
// hang, no exit status 0 and no report of a firmware that reached the device.
#include <gtest/gtest.h>

#include <string>

#include "sim/fault_sweep.h"
#include "sim/phone.h"

namespace {

constexpr char kImage[] = "/vendor/bin/fw.bin";

TEST(FwliftFaultSweep, DownloadNeverClaimsAFailedStep) {
  sim::SweptRun run = {
      .label = "fwlift do",
      .prepare = [](sim::Phone& phone) { phone.WriteFile(kImage, std::string(4096, '\x5a')); },
      // Manufacturer and both revisions given: the CID read and the revision
      // check run before the download.
      .argv = {"fwlift_micron", "do", kImage, "/dev/block/mmcblk0", "15", "6", "5"},
      .succeeded = [](const sim::RunResult& result) { return result.status == 0; },
      .check =
          [](const sim::Phone& phone, const sim::RunResult& result, const std::string&) {
            EXPECT_EQ(result.out.find("firmware file loading"), std::string::npos) << result.out;
            for (const sim::LogEntry& entry : phone.Log())
              EXPECT_EQ(entry.message.find("ffu_download_image success"), std::string::npos);
          },
  };
  sim::SweepFaults(run);
}

}  // namespace
