// The station example (scripts/station-example.sh) against a served phone:
// a station's script that knows nothing but adb and the phone's address.
#include <gtest/gtest.h>

#include "adb_testing.h"

namespace sim::adb {
namespace {

TEST(AdbStation, TheExampleStationScriptPassesOnAServedPhone) {
  SKIP_WITHOUT_ADB();
  // The fixture: what the proximity sensor sees at 0 cm, then at 3 cm, and an
  // eMMC that installs revision 6.
  char scenario[] = "/tmp/station-scenario.XXXXXX";
  int fd = mkstemp(scenario);
  ASSERT_GE(fd, 0);
  std::string lines =
      "samples PROX_READ_RAW 58 59 60 61 62 58 59 60 61 62 63 600\n"
      "samples PROX_READ_STATE_OFFSET 65827\n"
      "set emmc.fw_rev 5\nset emmc.install_revision 6\n";
  ASSERT_EQ(write(fd, lines.data(), lines.size()), static_cast<ssize_t>(lines.size()));
  close(fd);
  AdbPhone phone({"--serial", "FIXTURE3"}, {"--scenario", scenario});
  unlink(scenario);
  AdbHost host;
  // As the README says: the station's adb key is trusted once.
  // (Starting the server makes the key; `adb start-server` would hand the
  // server this test's pipes.)
  ASSERT_EQ(host.Adb({"devices"}).status, 0);
  Captured trusted = phone.served().Phonesim({"adb-trust", host.home() + "/.android/adbkey.pub"});
  ASSERT_EQ(trusted.status, 0) << trusted.err;

  std::vector<std::string> argv = host.Command({});
  argv.pop_back();  // "adb": the script calls it
  argv.insert(argv.begin(), {"timeout", "300"});
  argv.insert(argv.end(), {"bash", VENDOR_SOURCE_DIR "/scripts/station-example.sh", phone.address()});
  Captured run = RunHost(argv);
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  for (const char* step : {"phone FIXTURE3 on 127.0.0.1:", "serial number: PASS (SN", "proximity calibration 0cm: PASS",
                           "proximity calibration 3cm: PASS", "firmware push: PASS", "firmware flash: PASS",
                           "calibration file: PASS (540 )", "log: PASS (5 lines)", "fwlift_micron: [do_mmc_ffu]"})
    EXPECT_NE(run.out.find(step), std::string::npos) << step << "\n" << run.out;
  EXPECT_EQ(phone.served().phone().DriverState("emmc.fw_rev"), "6");
}

}  // namespace
}  // namespace sim::adb
