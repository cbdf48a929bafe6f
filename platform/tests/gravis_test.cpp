// Sensor hardware library on the simulated phone: its calls reach the
// drivers, and the read-back fills the caller's record at offsets 8, 12, 16.
#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "sim/phone.h"
#include "sim/testing.h"
#include "sim/timeline.h"

namespace {

// Hex of a 40-byte record holding three float32 values at offsets 8, 12, 16.
std::string Record(float x, float y, float z) {
  // Zero-filled, so every byte outside offsets 8 to 19 prints as "00", as in the probe's memset
  // record; Record(0, 0, 0) is 80 zeros.
  unsigned char bytes[40] = {};
  // Each float is copied as its raw bits in the host's byte order, the same order in which the
  // probe dumps the record it got back.
  memcpy(bytes + 8, &x, 4);
  memcpy(bytes + 12, &y, 4);
  memcpy(bytes + 16, &z, 4);
  std::string hex;
  char pair[3];
  // Two lowercase hex digits per byte, as the probe's "%02x" prints them, so 40 bytes give 80
  // characters; pair holds the two digits and the terminator.
  for (unsigned char b : bytes) {
    snprintf(pair, sizeof pair, "%02x", b);
    hex += pair;
  }
  return hex;
}

TEST(PlatformGravis, ThresholdReachesTheProximityDriver) {
  sim::Phone phone;
  // "clear" runs before "threshold", so the driver's trace must show the two requests in that
  // order.
  auto run = phone.Run({"gravis_probe", "clear", "threshold", "900", "432"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "clear 0\nthreshold 0\n");
  // The threshold record carries its two zero fields first, then 900 and 432, as the probe fills
  // it.
  EXPECT_EQ(sim::Timeline(phone.Trace("/dev/als_ps")),
            (sim::Steps{"PROX_CLEAR_CALI", "PROX_SET_THRESHOLD 0,0,900,432"}));
  EXPECT_EQ(phone.drivers().State("als_ps.threshold_3cm"), "900");
  EXPECT_EQ(phone.drivers().State("als_ps.threshold_high"), "432");

  // Clearing takes the thresholds back out of the driver.
  ASSERT_EQ(phone.Run({"gravis_probe", "clear"}).out, "clear 0\n");
  // After the second clear, the driver holds "0" for the 3 cm threshold again.
  EXPECT_EQ(phone.drivers().State("als_ps.threshold_3cm"), "0");
}

TEST(PlatformGravis, DriverFailuresComeBackNegative) {
  const sim::PhoneCase cases[] = {
      {.scenario = "fail PROX_CLEAR_CALI errno 5", .argv = {"gravis_probe", "clear"}, .out = "clear -1\n"},
      {.scenario = "fail PROX_SET_THRESHOLD errno 22",
       .argv = {"gravis_probe", "threshold", "900", "432"},
       .out = "threshold -1\n"},
      {.scenario = "absent /dev/als_ps", .argv = {"gravis_probe", "clear"}, .out = "clear -1\n"},
      {.scenario = "fail ACC_START_STATIC_CALI errno 5", .argv = {"gravis_probe", "gstart"}, .out = "gstart -1\n"},
      {.scenario = "fail GYRO_START_STATIC_CALI errno 5", .argv = {"gravis_probe", "ystart"}, .out = "ystart -1\n"},
      // A failed read-back leaves the caller's record as it was: zeros.
      {.scenario = "fail ACC_GET_CALI errno 5", .argv = {"gravis_probe", "gget"},
       .out = "gget -1 " + Record(0, 0, 0) + "\n"},
      {.scenario = "fail GYRO_GET_CALI errno 5", .argv = {"gravis_probe", "yget"},
       .out = "yget -1 " + Record(0, 0, 0) + "\n"},
  };
  // Each case gets a fresh phone, so one scenario's failure or missing node never reaches the
  // next.
  for (const sim::PhoneCase& c : cases) sim::RunOnFreshPhone(c);
  sim::Phone phone;
  // The descriptor is closed before the call, so the call fails with -1 and the driver keeps no
  // threshold_set state.
  EXPECT_EQ(phone.Run({"gravis_probe", "threshold-closed"}).out, "threshold-closed -1\n");
  EXPECT_EQ(phone.drivers().State("als_ps.threshold_set"), "");
}

TEST(PlatformGravis, StaticCalibrationIsTakenUpAndReadBack) {
  sim::Phone phone;
  // Driver values are integers, and the record reads them back divided by 1000: 1500 gives 1.5f,
  // -250 gives -0.25f, 9807 gives 9.807f, 2 gives 0.002f and -1000 gives -1.0f.
  phone.drivers().Script(
      "set gsensor.static_x 1500\nset gsensor.static_y -250\nset gsensor.static_z 9807\n"
      "set gyroscope.static_x 2\nset gyroscope.static_y 0\nset gyroscope.static_z -1000");
  auto run = phone.Run({"gravis_probe", "gstart", "gget", "ystart", "yget"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "gstart 0\ngget 0 " + Record(1.5f, -0.25f, 9.807f) + "\nystart 0\nyget 0 " +
                         Record(0.002f, 0.0f, -1.0f) + "\n");
  // Two requests per node: one to start calibration and one to read it back.
  EXPECT_EQ(phone.Trace("/dev/gsensor").size(), 2u);
  EXPECT_EQ(phone.Trace("/dev/gyroscope").size(), 2u);
  // The driver keeps the raw integer, 1500, while the caller's record holds 1.5.
  EXPECT_EQ(phone.drivers().State("gsensor.cali_x"), "1500");
  EXPECT_EQ(phone.drivers().State("gyroscope.cali_z"), "-1000");
}

}  // namespace
