// Each deliverable's main jobs, run under the recorder on a phone scripted
// with unusual answers and failures, then replayed on a fresh phone from the
// capture alone: the same driver requests with the same payloads in the same
// order, the same standard output, the same exit status.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "recorded_run.h"
#include "sim/capture.h"
#include "sim/phone.h"
#include "sim/testing.h"

namespace {

using capture_test::CaptureDir;
using capture_test::RunRecorded;

constexpr char kBootModePath[] = "/sys/class/BOOT/BOOT/boot/boot_mode";
constexpr char kImage[] = "/vendor/bin/fw.bin";

struct Job {
  std::string label;
  std::function<void(sim::Phone&)> prepare;  // files, properties, earlier steps; the same on both phones
  std::string scenario;                        // the phone that is captured
  std::vector<std::string> argv;
};

void InstallIrModule(sim::Phone& phone) {
  const std::string module = "consumerir.zq4410.so";
  std::filesystem::copy_file(sim::BuildDir() + "/lib/" + module, phone.HostPath("/vendor/lib64/hw/" + module),
                             std::filesystem::copy_options::overwrite_existing);
  phone.SetProperty("ro.hardware.consumerir", "zq4410");
}

void CrosstalkStepDone(sim::Phone& phone) {
  phone.drivers().Script("samples PROX_READ_RAW 60");
  ASSERT_EQ(phone.Run({"calibrix", "-w", "calibration", "-t", "p", "-m", "0cm"}).status, 0);
  phone.ClearTrace();
}

const Job kJobs[] = {
    {"proximity crosstalk step", nullptr,
     "samples PROX_READ_RAW 58 61 57 300 60 59 62 58 61 60 59\n"
     "samples PROX_READ_STATE_OFFSET 65827\n"
     "fail PROX_READ_RAW errno 5 after 4\n"
     "fail PROX_READ_RAW errno 11 times 2 after 7\n",
     {"calibrix", "-w", "calibration", "-t", "p", "-m", "0cm"}},
    {"proximity 3 cm step", CrosstalkStepDone,
     "samples PROX_READ_RAW 600 640 580 610 595\n"
     "fail PROX_READ_RAW errno 16 after 2\n",
     {"calibrix", "-w", "calibration", "-t", "p", "-m", "3cm"}},
    {"light calibration", nullptr,
     "samples LIGHT_READ_RAW 180 185 -3 190 2000\n"
     "samples LIGHT_READ_LUX 140 151 149\n"
     "set als_ps.light_cali 777\n"
     "fail LIGHT_READ_RAW errno 11 after 2 times 2\n",
     {"calibrix", "-w", "calibration", "-t", "l"}},
    {"SAR calibration", nullptr, "fail SAR_CALIBRATE errno 16\n", {"calibrix", "-w", "calibration", "-t", "s"}},
    {"SAR measure", nullptr,
     "samples SAR_READ 6553650,131073,-1 0,0,0 7,8,9\n"
     "fail SAR_READ errno 16 after 3\n",
     {"calibrix", "-w", "measure", "-t", "s", "-c", "5"}},
    {"SAR read-back", nullptr, "set sar.cali 1,-2,3,4,5,6000\n", {"calibrix", "-w", "getconfig", "-t", "s"}},
    {"gyroscope measure", nullptr,
     "samples GYRO_READ 1,-2,3 40,50,-60 -7,0,2147483647\n"
     "fail GYRO_READ errno 5 after 3\n",
     {"calibrix", "-w", "measure", "-t", "y", "-c", "5"}},
    {"accelerometer calibration", nullptr,
     "set gsensor.start_reply text\n"
     "set gsensor.static_x 40\nset gsensor.static_y -25\nset gsensor.static_z 7\n"
     "set gsensor.cali_x 3\n"
     "samples ACC_READ_TEXT \"3e8 fffffc18 0\" 0,0,9807\n",
     {"calibrix", "-w", "calibration", "-t", "g"}},
    {"magnetometer calibration", nullptr,
     "samples MAG_READ_TEXT \"64 ffffff9c 1f4\" \"1 2 3\" 100,-100,500\n",
     {"calibrix", "-w", "calibration", "-t", "m"}},
    // stationkit reaches no node and not the boot-mode file: its capture is
    // a header alone, and the replay must not change its run.
    {"stationkit store", nullptr, "boot_mode \"5\"\n", {"stationkit", "station", "phonesn", "SN20240611A7"}},
    {"IR transmit through the module", InstallIrModule,
     "set irtx.solution 1\n"
     "fail IRTX_IOC_SET_DUTY_CYCLE errno 22 result -1\n",
     {"consumerir_send", "38000", "100", "50", "100", "50"}},
    {"firmware download",
     [](sim::Phone& phone) { phone.WriteFile(kImage, std::string(262144, 'Z')); },
     "set emmc.fw_rev 5\nset emmc.install_revision 6\nset emmc.ffu_arg 65535\nset emmc.ext_csd_rev 7\n"
     "set misc_sd.pnm \"Q2 J5L\"\nset misc_sd.prv 3\n",
     {"fwlift_micron", "do", kImage, "/dev/block/mmcblk0", "15", "6", "5"}},
};

// What the drivers saw, as the simulated phone traces it: the capture's
// failed opens and boot-mode reads are not driver requests.
std::vector<sim::TraceEntry> DriverView(std::vector<sim::TraceEntry> entries) {
  std::erase_if(entries, [](const sim::TraceEntry& e) {
    return e.node == kBootModePath || (e.request == "open" && e.result < 0);
  });
  return entries;
}

TEST(RoundTrip, EachJobReplaysFromItsCapture) {
  for (const Job& job : kJobs) {
    SCOPED_TRACE(job.label);
    sim::Phone original;
    if (job.prepare) job.prepare(original);
    original.drivers().Script(job.scenario);
    CaptureDir dir(original);
    const sim::RunResult recorded = RunRecorded(original, dir.path(), job.argv);
    const std::vector<std::string> files = dir.Files();
    ASSERT_EQ(files.size(), 1u) << "one process, one capture";
    const sim::Capture capture = sim::ReadCapture(files[0]);

    // The recorder saw exactly what the drivers saw, pauses included.
    const sim::TimelineOptions everything{.outputs = true, .pauses = true};
    EXPECT_EQ(sim::Timeline(DriverView(sim::CaptureAsTrace(capture)), everything),
              sim::Timeline(original.TraceWithOpens(), everything));

    const sim::Replay replay = sim::ReplayScenario({capture});
    EXPECT_EQ(replay.unplayable, std::vector<std::string>{}) << replay.scenario;
    sim::Phone fresh;
    if (job.prepare) job.prepare(fresh);
    fresh.drivers().Script(replay.scenario);
    const sim::RunResult replayed = fresh.Run(job.argv);
    EXPECT_EQ(replayed.out, recorded.out) << replay.scenario;
    EXPECT_EQ(replayed.status, recorded.status) << replayed.err;
    // Pauses follow the rest of the phone's timing, which no capture holds.
    const sim::TimelineOptions requests{.outputs = true, .pauses = false};
    EXPECT_EQ(sim::Timeline(fresh.TraceWithOpens(), requests), sim::Timeline(original.TraceWithOpens(), requests))
        << replay.scenario;
  }
}

}  // namespace
