// The calibration series (Get_data) with its no-cover mode, and the result
// poll, run inside a small program on the phone.
#include <gtest/gtest.h>
#include <unistd.h>

#include <thread>

#include "phone_helpers.h"

namespace calibrix_test {
namespace {

using sim::WithProperties;

// A no-cover proximity series opens with the start request (argument 0) and two half-second pauses
// before the sensor is powered.
const Steps kNocoverStart = {"PROX_START_NOCOVER_CALI 0", "pause 0.500", "pause 0.500"};
// The two half-second pauses that follow each no-cover loop that ends without an accepted series.
const Steps kSampleAgain = {"pause 0.500", "pause 0.500"};
const Args kProxSeries = ProbeArgs({"Get_data", "p"});
const Args kLightSeries = ProbeArgs({"Get_data", "l"});

// Five warm-up reads, each after a 100 ms pause; their values never reach the kept samples.
Steps Warmup(const std::string& read) { return Repeat(5, {"pause 0.100", read}); }

// Trace lines for kept samples: each value is read after a 200 ms pause and shown as "REQUEST ->
// value".
Steps Kept(const std::string& request, std::initializer_list<int> values) {
  Steps steps;
  for (int v : values) {
    steps.push_back("pause 0.200");
    steps.push_back(request + " -> " + std::to_string(v));
  }
  return steps;
}

// Of the eleven scripted values, the first five are used up by the warm-up, so the kept series is
// 10..60; a light series never makes the no-cover start.
TEST(CalibrixCalibrationSeries, LightTakesFiveWarmupAndSixKeptSamples) {
  std::unique_ptr<sim::Phone> phone = Check(
      {.scenario = "samples LIGHT_READ_RAW 1 2 3 4 5 10 20 30 40 50 60",
       .argv = kLightSeries,
       .out = "result 0 samples 10 20 30 40 50 60\n",
       .steps = Join({{"LIGHT_SET_POWER 1"},
                      {"pause 0.100", "LIGHT_READ_RAW -> 1", "pause 0.100", "LIGHT_READ_RAW -> 2", "pause 0.100",
                       "LIGHT_READ_RAW -> 3", "pause 0.100", "LIGHT_READ_RAW -> 4", "pause 0.100",
                       "LIGHT_READ_RAW -> 5"},
                      Kept("LIGHT_READ_RAW", {10, 20, 30, 40, 50, 60}),
                      {"LIGHT_SET_POWER 0"}})});
  // Outside no-cover mode no tuning property is read and nothing is checked.
  EXPECT_FALSE(Logged(*phone, 3, "psensor_ct_sample_max_loop: 2\n"));
}

// With -m 3cm no start request appears in the trace, so the six zero samples are taken without any
// range check.
TEST(CalibrixCalibrationSeries, ThreeCentimetreStepSamplesWithoutNocover) {
  Check({.scenario = "samples PROX_READ_RAW 0",
         .argv = ProbeArgs({"Get_data", "p"}, {"-m", "3cm"}),
         .out = "result 0 samples 0 0 0 0 0 0\n",
         .steps = Join({{"PROX_SET_POWER 1"}, Warmup("PROX_READ_RAW -> 0"),
                        Kept("PROX_READ_RAW", {0, 0, 0, 0, 0, 0}), {"PROX_SET_POWER 0"}})});
}

// Default limits 40..100, two loops and the coarse check: 30+50+50+50+50+110 = 340, 340/6 is
// logged as 56, inside the range, so the first loop is accepted.
TEST(CalibrixCalibrationSeries, NocoverWithDefaultsAcceptsAnAverageInRange) {
  // Coarse check by default: single samples outside 40..100 are fine.
  std::unique_ptr<sim::Phone> phone =
      Check({.scenario = "samples PROX_READ_RAW 9 9 9 9 9 30 50 50 50 50 110",
             .argv = kProxSeries,
             .out = "result 0 samples 30 50 50 50 50 110\n",
             .steps = Join({kNocoverStart, {"PROX_SET_POWER 1"}, Warmup("PROX_READ_RAW -> 9"),
                            Kept("PROX_READ_RAW", {30, 50, 50, 50, 50, 110}), {"PROX_SET_POWER 0"}})});
  // Each tuning value that Get_data reads, and the verdict, must appear in the log at level 3.
  for (const char* message :
       {"psensor_valid_ct_min_value: 40\n", "psensor_valid_ct_max_value: 100\n",
        "psensor_ct_sample_max_loop: 2\n", "g_ct_evaluation_algorithm_type: coarse\n",
        "psensor no-cover cali: algo_type: coarse, avg_value_cal=56\n",
        "psensor no-cover cali raw data valid, good!\n"})
    EXPECT_TRUE(Logged(*phone, 3, message)) << message;
}

TEST(CalibrixCalibrationSeries, TwoInvalidLoopsPrintFailedAndEndWithZero) {
  // Each loop: 50, a zero re-read as 55, then 60s. The zero spoils the loop
  // even though its re-read is valid.
  const Steps loop = Join({Kept("PROX_READ_RAW", {50, 0}), {"pause 0.200", "PROX_READ_RAW -> 55"},
                           Kept("PROX_READ_RAW", {60, 60, 60, 60}), kSampleAgain});
  std::unique_ptr<sim::Phone> phone =
      Check({.scenario = "samples PROX_READ_RAW 100 100 100 100 100 50 0 55 60 60 60 60 50 0 55 60 60 60 60",
             .argv = kProxSeries,
             .out = "failed \n",
             .steps = Join({kNocoverStart, {"PROX_SET_POWER 1"}, Warmup("PROX_READ_RAW -> 100"), loop, loop,
                            {"PROX_SET_POWER 0"}})});
  // A zero sample makes Get_data read again; the re-read 55 is logged as valid, yet the loop is
  // still rejected.
  EXPECT_TRUE(Logged(*phone, 3, "psensor no-cover cali: raw data[1]: 0 ! try to get valid raw data\n"));
  EXPECT_TRUE(Logged(*phone, 3, "psensor no-cover cali: inner loop[0 - 1]: raw data[55]\n"));
  EXPECT_TRUE(Logged(*phone, 3, "psensor no-cover cali: inner loop, get valid raw data[1]: 55, continue\n"));
  EXPECT_TRUE(Logged(*phone, 3, "psensor no-cover cali failed!\n"));
  EXPECT_TRUE(Logged(*phone, 3, "failed \n"));
}

TEST(CalibrixCalibrationSeries, SecondLoopCanRescueTheSeries) {
  // The first kept loop of 30s averages 30, below 40, and is dropped; the second loop of 60s
  // passes as loop 2 of 2.
  std::unique_ptr<sim::Phone> phone =
      Check({.scenario = "samples PROX_READ_RAW 1 1 1 1 1 30 30 30 30 30 30 60 60 60 60 60 60",
             .argv = kProxSeries,
             .out = "result 0 samples 60 60 60 60 60 60\n"});
  EXPECT_TRUE(Logged(*phone, 3,
                     "psensor no-cover cali: avg_value_cal: 30 invalid, this sample loop abandon, try again!\n"));
  EXPECT_TRUE(Logged(*phone, 3, "sensor_cali_sample_loop[2] sensor_sample_max_loop[2]\n"));
}

// Fine check with one loop: 50 and 60 pass, 101 is above 100 and ends the loop at once, so the
// scripted 70 is never read.
TEST(CalibrixCalibrationSeries, FineCheckAbandonsALoopAtTheFirstOutlier) {
  std::unique_ptr<sim::Phone> phone =
      Check({.prepare = WithProperties({{"persist.vendor.psensors.ct.eval.algo.type", "1"},
                                        {"persist.vendor.psensors.ct.sample.max.loop", "1"}}),
             .scenario = "samples PROX_READ_RAW 9 9 9 9 9 50 60 101 70",
             .argv = kProxSeries,
             .out = "failed \n",
             .steps = Join({kNocoverStart, {"PROX_SET_POWER 1"}, Warmup("PROX_READ_RAW -> 9"),
                            Kept("PROX_READ_RAW", {50, 60, 101}), kSampleAgain, {"PROX_SET_POWER 0"}})});
  EXPECT_TRUE(Logged(*phone, 3, "g_ct_evaluation_algorithm_type: fine\n"));
  EXPECT_TRUE(Logged(*phone, 3,
                     "psensor no-cover cali: algo_type: fine raw data[2]: 101 invalid, this sample loop abandon, "
                     "try again!\n"));
}

TEST(CalibrixCalibrationSeries, TuningPropertiesSetTheLimits) {
  // min, max, algorithm; one loop only.
  auto limits = [](const char* min, const char* max, const char* algo) {
    // The four tuning properties that Get_data reads in no-cover mode.
    return WithProperties({{"persist.vendor.psensors.valid.ct.min", min},
                           {"persist.vendor.psensors.valid.ct.max", max},
                           {"persist.vendor.psensors.ct.eval.algo.type", algo},
                           {"persist.vendor.psensors.ct.sample.max.loop", "1"}});
  };
  const std::string samples = "samples PROX_READ_RAW 9 9 9 9 9 30 50 50 50 50 110";
  // Every case uses the same samples, whose average is 56; only the limits and the check type
  // change the outcome.
  const sim::PhoneCase cases[] = {
      // average 56 above 20
      {.label = "10..20 algo 0", .prepare = limits("10", "20", "0"), .scenario = samples, .argv = kProxSeries,
       .out = "failed \n"},
      // average 56 inside
      {.label = "50..60 algo 0", .prepare = limits("50", "60", "0"), .scenario = samples, .argv = kProxSeries,
       .out = "result 0 samples 30 50 50 50 50 110\n"},
      // non-numbers: 0..0
      {.label = "x..y algo 0", .prepare = limits("x", "y", "0"), .scenario = samples, .argv = kProxSeries,
       .out = "failed \n"},
      // neither check
      {.label = "0..200 algo 7", .prepare = limits("0", "200", "7"), .scenario = samples, .argv = kProxSeries,
       .out = "result 0 samples 30 50 50 50 50 110\n"},
  };
  // Each case runs on its own phone with its own properties.
  for (const sim::PhoneCase& c : cases) Check(c);
}

// With zero loops allowed, the warm-up still runs, then power goes off and "failed" is printed
// without any kept samples.
TEST(CalibrixCalibrationSeries, NoLoopsAllowedGivesUpAfterTheWarmup) {
  Check({.prepare = WithProperties({{"persist.vendor.psensors.ct.sample.max.loop", "0"}}),
         .argv = kProxSeries,
         .out = "failed \n",
         .steps = Join({kNocoverStart, {"PROX_SET_POWER 1"}, Warmup("PROX_READ_RAW -> 100"), {"PROX_SET_POWER 0"}})});
}

// Each refused start is retried with argument 1 and logged at level 6; errnos 16, 13 and 11 also
// get their own message, while 5 gets none. The series then completes with the default 100s.
TEST(CalibrixCalibrationSeries, RefusedNocoverStartIsForced) {
  struct Case {
    std::string error;
    std::string message;
  } cases[] = {
      {"16", " psensor enabled by factory! cali failed! PS calibration must be performed in the disabled state\n"},
      {"13",
       "psensor enabled by android and factory! cali failed! PS calibration must be performed in the disabled "
       "state\n"},
      {"11", "psensor enabled by android! cali failed! PS calibration must be performed in the disabled state\n"},
      {"5", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    std::unique_ptr<sim::Phone> phone = Check({.scenario = "fail PROX_START_NOCOVER_CALI errno " + c.error,
                                               .argv = kProxSeries,
                                               .out = "result 0 samples 100 100 100 100 100 100\n"});
    Steps steps = TraceSteps(*phone);
    ASSERT_GE(steps.size(), 4u);
    // The first four steps must be the refused start, the forced start and the two half-second
    // pauses.
    EXPECT_EQ(Steps(steps.begin(), steps.begin() + 4),
              (Steps{"PROX_START_NOCOVER_CALI = -1 errno " + c.error, "PROX_START_NOCOVER_CALI 1", "pause 0.500",
                     "pause 0.500"}));
    EXPECT_TRUE(Logged(*phone, 6, "enable cali err: -1, errno: " + c.error + "\n"));
    if (!c.message.empty()) {
      EXPECT_TRUE(Logged(*phone, 6, c.message));
    }
    EXPECT_TRUE(Logged(*phone, 6, "try to cali psensor ct with force power down\n"));
  }
}

// Both starts refused: with two loops allowed the series returns -1 with no samples, while -1
// loops makes it print "failed".
TEST(CalibrixCalibrationSeries, FailedForcedStartReturnsMinusOneOrGivesUp) {
  const Steps both_refused = {"PROX_START_NOCOVER_CALI = -1 errno 16", "PROX_START_NOCOVER_CALI = -1 errno 16"};
  const sim::PhoneCase cases[] = {
      {.prepare = WithProperties({{"persist.vendor.psensors.ct.sample.max.loop", "2"}}),
       .scenario = "fail PROX_START_NOCOVER_CALI errno 16 times 2",
       .argv = kProxSeries,
       .out = "result -1 samples 0 0 0 0 0 0\n",
       .steps = both_refused},
      {.prepare = WithProperties({{"persist.vendor.psensors.ct.sample.max.loop", "-1"}}),
       .scenario = "fail PROX_START_NOCOVER_CALI errno 16 times 2",
       .argv = kProxSeries,
       .out = "failed \n",
       .steps = both_refused},
  };
  for (const sim::PhoneCase& c : cases) {
    SCOPED_TRACE(c.out);
    EXPECT_TRUE(Logged(*Check(c), 6,
                       "enable cali with force power down, err: -1, errno: 16, Please check what happend!\n"));
  }
}

// With -s the process stops right after the forced start: nothing is printed and no pause or read
// follows.
TEST(CalibrixCalibrationSeries, TestModeStopsAfterAForcedStart) {
  std::unique_ptr<sim::Phone> phone =
      Check({.scenario = "fail PROX_START_NOCOVER_CALI errno 11",
             .argv = ProbeArgs({"Get_data", "p"}, {"-s"}),
             .out = "",
             .steps = Steps{"PROX_START_NOCOVER_CALI = -1 errno 11", "PROX_START_NOCOVER_CALI 1"}});
  EXPECT_TRUE(Logged(*phone, 6, "exit 0 for test!"));
}

// Failures keep whatever was stored so far: the read after five warm-up reads and two kept samples
// fails, giving 200 200 0 0 0 0 and -2; a failed power-off after a full series still gives -1.
TEST(CalibrixCalibrationSeries, DeviceFailures) {
  const sim::PhoneCase cases[] = {
      {.scenario = "absent /dev/als_ps",
       .argv = kLightSeries,
       .out = "alsps_open: Couldn't open als_ps (No such file or directory)result -1 samples 0 0 0 0 0 0\n",
       .steps = Steps{}},
      {.scenario = "fail LIGHT_SET_POWER errno 5",
       .argv = kLightSeries,
       .out = "power_contorl: als mode control err (Input/output error)\nresult -1 samples 0 0 0 0 0 0\n",
       .steps = Steps{"LIGHT_SET_POWER = -1 errno 5"}},
      {.scenario = "fail LIGHT_READ_RAW errno 5",
       .argv = kLightSeries,
       .out = "alsps_data_read: read err: FD -1 (Input/output error)\nresult -2 samples 0 0 0 0 0 0\n",
       .steps = Steps{"LIGHT_SET_POWER 1", "pause 0.100", "LIGHT_READ_RAW = -1 errno 5", "LIGHT_SET_POWER 0"}},
      // A kept sample fails: the series stops there and switches off.
      {.scenario = "fail LIGHT_READ_RAW errno 5 after 7",
       .argv = kLightSeries,
       .out = "alsps_data_read: read err: FD -1 (Input/output error)\nresult -2 samples 200 200 0 0 0 0\n",
       .steps = Join({{"LIGHT_SET_POWER 1"}, Warmup("LIGHT_READ_RAW -> 200"), Kept("LIGHT_READ_RAW", {200, 200}),
                      {"pause 0.200", "LIGHT_READ_RAW = -1 errno 5", "LIGHT_SET_POWER 0"}})},
      {.scenario = "fail LIGHT_SET_POWER errno 5 after 1",
       .argv = kLightSeries,
       .out = "power_contorl: als mode control err (Input/output error)\n"
              "result -1 samples 200 200 200 200 200 200\n",
       .steps = Join({{"LIGHT_SET_POWER 1"}, Warmup("LIGHT_READ_RAW -> 200"),
                      Kept("LIGHT_READ_RAW", {200, 200, 200, 200, 200, 200}), {"LIGHT_SET_POWER = -1 errno 5"}})},
  };
  for (const sim::PhoneCase& c : cases) Check(c);
}

// The result poll's case: `property` set to `value` before the routine runs.
sim::PhoneCase Poll(const char* type, const Args& options, const char* property, const char* value,
                    const std::string& out, const Steps& steps) {
  // The label joins the letter, the options and property=value, so a failing case in a table can
  // be told apart.
  return {.label = std::string(type) + " " + ::testing::PrintToString(options) + " " + property + "=" + value,
          .prepare = WithProperties({{property, value}}),
          .argv = ProbeArgs({"calibration_get_result", type}, options),
          .out = out,
          .steps = steps};
}

// Each letter, and the 3 cm step, polls its own property, and any nonzero number passes after one
// 100 ms round, -1 and 2 included; 's' is followed by four more half-second pauses.
TEST(CalibrixResultPoll, PassesOnceThePropertyIsNonZero) {
  const std::string pass = "pass \nresult 0\n";
  const Steps once = {"pause 0.100"};
  const sim::PhoneCase cases[] = {
      Poll("g", {}, "persist.vendor.sensors_accel_calibrate", "1", pass, once),
      Poll("l", {}, "persist.vendor.sensors_als_light_calibrate", "2", pass, once),
      Poll("b", {}, "persist.vendor.sensors_als_blackbox_calibrate", "1", pass, once),
      Poll("m", {}, "persist.vendor.sensors_mag_calibrate", "-1", pass, once),
      Poll("p", {}, "persist.vendor.sensors_prox_ct_calibrate", "1", pass, once),
      Poll("p", {"-m", "3cm"}, "persist.vendor.sensors_p_three_calibrate", "1", pass, once),
      Poll("s", {}, "persist.vendor.sensors_sar_calibrate", "1", pass, Join({once, Repeat(4, {"pause 0.500"})})),
  };
  for (const sim::PhoneCase& c : cases) Check(c);
}

// A non-number, zero, another letter's property, the crosstalk property during the 3 cm step, and
// a letter without a property each run all 101 rounds.
TEST(CalibrixResultPoll, FailsAfter101RoundsWhenNothingTurnsOn) {
  const std::string failed = "failed \nresult 0\n";
  const Steps rounds = Repeat(101, {"pause 0.100"});
  const sim::PhoneCase cases[] = {
      Poll("g", {}, "persist.vendor.sensors_accel_calibrate", "abc", failed, rounds),
      Poll("g", {}, "persist.vendor.sensors_accel_calibrate", "0", failed, rounds),
      Poll("l", {}, "persist.vendor.sensors_accel_calibrate", "1", failed, rounds),  // another letter's
      Poll("p", {"-m", "3cm"}, "persist.vendor.sensors_prox_ct_calibrate", "1", failed, rounds),  // other step's
      Poll("y", {}, "persist.vendor.sensors_accel_calibrate", "1", failed, rounds),  // no property at all
  };
  for (const sim::PhoneCase& c : cases) Check(c);
}

TEST(CalibrixResultPoll, ReadsThePropertyAnewEachRound) {
  sim::Phone phone;
  // Slow enough that the property turns on while the poll runs: 101 rounds
  // take about 2 s here.
  phone.SetTimeScale(5);
  phone.SetProperty("persist.vendor.sensors_accel_calibrate", "0");
  // Turn the property on once the poll has done three rounds, whatever the
  // machine's load.
  std::thread setter([&phone] {
    // Waits at most 1000 × 10 ms for three pause steps before setting the property anyway.
    for (int i = 0; i < 1000 && phone.Trace("pause").size() < 3; ++i) usleep(10000);
    phone.SetProperty("persist.vendor.sensors_accel_calibrate", "1");
  });
  sim::RunResult run = Probe(phone, {"calibration_get_result", "g"});
  setter.join();
  EXPECT_EQ(run.out, "pass \nresult 0\n");
  // Passing after at least three rounds and before 101 shows that the property is read again in
  // each round rather than once.
  size_t pauses = TraceSteps(phone).size();
  EXPECT_GE(pauses, 3u);
  EXPECT_LT(pauses, 101u);
}

// Each second is two half-second pauses; zero and negative counts pause not at all.
TEST(CalibrixSensorDelay, TwoHalfSecondPausesPerSecond) {
  const sim::PhoneCase cases[] = {
      {.argv = ProbeArgs({"sensor_delay_s", "3"}), .out = "result 0\n", .steps = Repeat(6, {"pause 0.500"})},
      {.argv = ProbeArgs({"sensor_delay_s", "1"}), .out = "result 0\n", .steps = Repeat(2, {"pause 0.500"})},
      {.argv = ProbeArgs({"sensor_delay_s", "0"}), .out = "result 0\n", .steps = Steps{}},
      {.argv = ProbeArgs({"sensor_delay_s", "-2"}), .out = "result 0\n", .steps = Steps{}},
  };
  for (const sim::PhoneCase& c : cases) Check(c);
}

}  // namespace
}  // namespace calibrix_test
