// A reboot of the simulated phone: what a phone loses when it restarts goes
// (properties other than persist. ones, the drivers' power states), what it
// keeps on flash stays (persist. properties, NVRAM, files, calibration).
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "sim/phone.h"

namespace {

struct StateKey {
  const char* key;
  const char* before;
  const char* after;  // "" : cleared
};

// Every driver's power switch, and values a reboot keeps.
const StateKey kStateKeys[] = {
    {"als_ps.prox_power", "1", ""},  {"als_ps.light_power", "1", ""}, {"gsensor.power", "1", ""},
    {"msensor.power", "1", ""},      {"gyroscope.power", "1", ""},    {"sar.power", "1", ""},
    {"gsensor.cali_x", "120", "120"}, {"sar.cali", "1,2,3,4,5,6", "1,2,3,4,5,6"},
    {"als_ps.light_cali", "900", "900"}, {"irtx.solution", "1", "1"},  {"emmc.fw_rev", "8", "8"},
};
const std::vector<uint8_t> kRecord = {0x78, 0, 0, 0, 0x84, 0x03, 0, 0, 0x1b, 0x01, 0, 0};
constexpr char kFile[] = "/mnt/vendor/nvcfg/sensor/psensor_3cm_tmp.txt";

void SetUpPhone(sim::Phone& phone) {
  phone.SetProperty("persist.vendor.sensors_prox_ct_calibrate", "1");
  phone.SetProperty("vendor.irtx.hal.mode", "1");
  ASSERT_EQ(phone.Run({"setprop", "ro.serialno", "STATION1"}).status, 0);
  phone.WriteNvram(18, kRecord);
  phone.WriteFile(kFile, "300\n");
  std::string scenario;
  for (const StateKey& entry : kStateKeys) scenario += std::string("set ") + entry.key + " " + entry.before + "\n";
  phone.drivers().Script(scenario);
}

void ExpectRebooted(sim::Phone& phone) {
  EXPECT_EQ(phone.Run({"getprop"}).out, "[persist.vendor.sensors_prox_ct_calibrate]: [1]\n");
  for (const StateKey& entry : kStateKeys) EXPECT_EQ(phone.drivers().State(entry.key), entry.after) << entry.key;
  EXPECT_EQ(phone.ReadNvram(18), kRecord);
  EXPECT_EQ(phone.ReadFile(kFile), "300\n");
  // Set once per boot: the station may set it again.
  EXPECT_EQ(phone.Run({"setprop", "ro.serialno", "STATION2"}).status, 0);
  EXPECT_EQ(phone.GetProperty("ro.serialno"), "STATION2");
}

TEST(Reboot, ARunningPhoneLosesWhatAPhoneLosesAndKeepsTheRest) {
  sim::Phone phone;
  SetUpPhone(phone);
  phone.Reboot();
  ExpectRebooted(phone);
}

TEST(Reboot, AKeptPhoneBetweenSessions) {
  char dir[] = "/tmp/phonesim-reboot.XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  {
    sim::Phone phone(dir);
    SetUpPhone(phone);
  }
  sim::RebootPhoneState(dir);
  {
    sim::Phone phone(dir);
    ExpectRebooted(phone);
  }
  std::filesystem::remove_all(dir);
}

TEST(Reboot, TouchesOnlyAPhonesStateDirectory) {
  char dir[] = "/tmp/phonesim-other.XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string missing = std::string(dir) + "/missing";
  EXPECT_NO_THROW(sim::RebootPhoneState(missing));
  EXPECT_FALSE(std::filesystem::exists(missing));
  const std::string notes = std::string(dir) + "/properties";
  std::filesystem::create_directory(notes);
  { std::ofstream(notes + "/vendor.mine") << "mine"; }
  EXPECT_THROW(sim::RebootPhoneState(dir), std::runtime_error);
  EXPECT_TRUE(std::filesystem::exists(notes + "/vendor.mine"));
  std::filesystem::remove_all(dir);
}

}  // namespace
