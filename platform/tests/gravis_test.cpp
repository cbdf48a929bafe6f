// Sensor hardware library on the simulated phone: its calls reach the
// drivers, and the read-back fills the caller's record at offsets 8, 12, 16.
#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "sim/phone.h"

namespace {

// Hex of a 40-byte record holding three float32 values at offsets 8, 12, 16.
std::string Record(float x, float y, float z) {
  unsigned char bytes[40] = {};
  memcpy(bytes + 8, &x, 4);
  memcpy(bytes + 12, &y, 4);
  memcpy(bytes + 16, &z, 4);
  std::string hex;
  char pair[3];
  for (unsigned char b : bytes) {
    snprintf(pair, sizeof pair, "%02x", b);
    hex += pair;
  }
  return hex;
}

TEST(PlatformGravis, ThresholdReachesTheProximityDriver) {
  sim::Phone phone;
  auto run = phone.Run({"gravis_probe", "clear", "threshold", "900", "432"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "clear 0\nthreshold 0\n");
  auto trace = phone.Trace("/dev/als_ps");
  ASSERT_EQ(trace.size(), 2u);
  EXPECT_EQ(trace[0].request, "PROX_CLEAR_CALI");
  EXPECT_EQ(trace[1].request, "PROX_SET_THRESHOLD");
  EXPECT_EQ(trace[1].in, "0,0,900,432");
  EXPECT_EQ(phone.drivers().State("als_ps.threshold_3cm"), "900");
  EXPECT_EQ(phone.drivers().State("als_ps.threshold_high"), "432");

  // Clearing takes the thresholds back out of the driver.
  ASSERT_EQ(phone.Run({"gravis_probe", "clear"}).out, "clear 0\n");
  EXPECT_EQ(phone.drivers().State("als_ps.threshold_3cm"), "0");
}

TEST(PlatformGravis, DriverFailuresComeBackNegative) {
  struct Case {
    const char* scenario;
    const char* step;
    std::string out;
  };
  const Case cases[] = {
      {"fail PROX_CLEAR_CALI errno 5", "clear", "clear -1\n"},
      {"fail PROX_SET_THRESHOLD errno 22", "threshold", "threshold -1\n"},
      {"absent /dev/als_ps", "clear", "clear -1\n"},
      {"fail ACC_START_STATIC_CALI errno 5", "gstart", "gstart -1\n"},
      {"fail GYRO_START_STATIC_CALI errno 5", "ystart", "ystart -1\n"},
      // A failed read-back leaves the caller's record as it was: zeros.
      {"fail ACC_GET_CALI errno 5", "gget", "gget -1 " + Record(0, 0, 0) + "\n"},
      {"fail GYRO_GET_CALI errno 5", "yget", "yget -1 " + Record(0, 0, 0) + "\n"},
  };
  for (const Case& c : cases) {
    sim::Phone phone;
    phone.drivers().Script(c.scenario);
    std::vector<std::string> argv = {"gravis_probe", c.step};
    if (std::string(c.step) == "threshold") argv.insert(argv.end(), {"900", "432"});
    auto run = phone.Run(argv);
    EXPECT_EQ(run.status, 0) << c.scenario << ": " << run.err;
    EXPECT_EQ(run.out, c.out) << c.scenario;
  }
  sim::Phone phone;
  EXPECT_EQ(phone.Run({"gravis_probe", "threshold-closed"}).out, "threshold-closed -1\n");
  EXPECT_EQ(phone.drivers().State("als_ps.threshold_set"), "");
}

TEST(PlatformGravis, StaticCalibrationIsTakenUpAndReadBack) {
  sim::Phone phone;
  phone.drivers().Script(
      "set gsensor.static_x 1500\nset gsensor.static_y -250\nset gsensor.static_z 9807\n"
      "set gyroscope.static_x 2\nset gyroscope.static_y 0\nset gyroscope.static_z -1000");
  auto run = phone.Run({"gravis_probe", "gstart", "gget", "ystart", "yget"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "gstart 0\ngget 0 " + Record(1.5f, -0.25f, 9.807f) + "\nystart 0\nyget 0 " +
                         Record(0.002f, 0.0f, -1.0f) + "\n");
  EXPECT_EQ(phone.Trace("/dev/gsensor").size(), 2u);
  EXPECT_EQ(phone.Trace("/dev/gyroscope").size(), 2u);
  EXPECT_EQ(phone.drivers().State("gsensor.cali_x"), "1500");
  EXPECT_EQ(phone.drivers().State("gyroscope.cali_z"), "-1000");
}

}  // namespace
