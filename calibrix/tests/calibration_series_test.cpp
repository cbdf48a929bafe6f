// The calibration series (Get_data) with its no-cover mode, and the result
// poll, run inside a small program on the phone.
#include <gtest/gtest.h>
#include <unistd.h>

#include <thread>

#include "phone_helpers.h"

namespace calibrix_test {
namespace {

const Steps kNocoverStart = {"PROX_START_NOCOVER_CALI 0", "pause 0.5", "pause 0.5"};
const Steps kSampleAgain = {"pause 0.5", "pause 0.5"};

Steps Warmup(const std::string& read) { return Repeat(5, {"pause 0.1", read}); }

Steps Kept(const std::string& request, std::initializer_list<int> values) {
  Steps steps;
  for (int v : values) {
    steps.push_back("pause 0.2");
    steps.push_back(request + " -> " + std::to_string(v));
  }
  return steps;
}

TEST(CalibrixCalibrationSeries, LightTakesFiveWarmupAndSixKeptSamples) {
  sim::Phone phone;
  phone.drivers().Script("samples LIGHT_READ_RAW 1 2 3 4 5 10 20 30 40 50 60");
  sim::RunResult run = Probe(phone, {"Get_data", "l"});
  EXPECT_EQ(run.out, "result 0 samples 10 20 30 40 50 60\n");
  EXPECT_EQ(run.status, 0);
  Steps warmup = {"pause 0.1", "LIGHT_READ_RAW -> 1", "pause 0.1", "LIGHT_READ_RAW -> 2",
                  "pause 0.1", "LIGHT_READ_RAW -> 3", "pause 0.1", "LIGHT_READ_RAW -> 4",
                  "pause 0.1", "LIGHT_READ_RAW -> 5"};
  EXPECT_EQ(TraceSteps(phone),
            Join({{"LIGHT_SET_POWER 1"}, warmup, Kept("LIGHT_READ_RAW", {10, 20, 30, 40, 50, 60}),
                  {"LIGHT_SET_POWER 0"}}));
  // Outside no-cover mode no tuning property is read and nothing is checked.
  EXPECT_FALSE(Logged(phone, 3, "psensor_ct_sample_max_loop: 2\n"));
}

TEST(CalibrixCalibrationSeries, ThreeCentimetreStepSamplesWithoutNocover) {
  sim::Phone phone;
  phone.drivers().Script("samples PROX_READ_RAW 0");
  sim::RunResult run = Probe(phone, {"Get_data", "p"}, {"-m", "3cm"});
  EXPECT_EQ(run.out, "result 0 samples 0 0 0 0 0 0\n");
  EXPECT_EQ(TraceSteps(phone),
            Join({{"PROX_SET_POWER 1"}, Warmup("PROX_READ_RAW -> 0"),
                  Kept("PROX_READ_RAW", {0, 0, 0, 0, 0, 0}), {"PROX_SET_POWER 0"}}));
}

TEST(CalibrixCalibrationSeries, NocoverWithDefaultsAcceptsAnAverageInRange) {
  sim::Phone phone;
  // Coarse check by default: single samples outside 40..100 are fine.
  phone.drivers().Script("samples PROX_READ_RAW 9 9 9 9 9 30 50 50 50 50 110");
  sim::RunResult run = Probe(phone, {"Get_data", "p"});
  EXPECT_EQ(run.out, "result 0 samples 30 50 50 50 50 110\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(TraceSteps(phone),
            Join({kNocoverStart, {"PROX_SET_POWER 1"}, Warmup("PROX_READ_RAW -> 9"),
                  Kept("PROX_READ_RAW", {30, 50, 50, 50, 50, 110}), {"PROX_SET_POWER 0"}}));
  for (const char* message :
       {"psensor_valid_ct_min_value: 40\n", "psensor_valid_ct_max_value: 100\n",
        "psensor_ct_sample_max_loop: 2\n", "g_ct_evaluation_algorithm_type: coarse\n",
        "psensor no-cover cali: algo_type: coarse, avg_value_cal=56\n",
        "psensor no-cover cali raw data valid, good!\n"})
    EXPECT_TRUE(Logged(phone, 3, message)) << message;
}

TEST(CalibrixCalibrationSeries, TwoInvalidLoopsPrintFailedAndEndWithZero) {
  sim::Phone phone;
  // Each loop: 50, a zero re-read as 55, then 60s. The zero spoils the loop
  // even though its re-read is valid.
  phone.drivers().Script(
      "samples PROX_READ_RAW 100 100 100 100 100 50 0 55 60 60 60 60 50 0 55 60 60 60 60");
  sim::RunResult run = Probe(phone, {"Get_data", "p"});
  EXPECT_EQ(run.out, "failed \n");
  EXPECT_EQ(run.status, 0);
  Steps loop = Join({Kept("PROX_READ_RAW", {50, 0}), {"pause 0.2", "PROX_READ_RAW -> 55"},
                     Kept("PROX_READ_RAW", {60, 60, 60, 60}), kSampleAgain});
  EXPECT_EQ(TraceSteps(phone),
            Join({kNocoverStart, {"PROX_SET_POWER 1"}, Warmup("PROX_READ_RAW -> 100"), loop, loop,
                  {"PROX_SET_POWER 0"}}));
  EXPECT_TRUE(Logged(phone, 3, "psensor no-cover cali: raw data[1]: 0 ! try to get valid raw data\n"));
  EXPECT_TRUE(Logged(phone, 3, "psensor no-cover cali: inner loop[0 - 1]: raw data[55]\n"));
  EXPECT_TRUE(Logged(phone, 3, "psensor no-cover cali: inner loop, get valid raw data[1]: 55, continue\n"));
  EXPECT_TRUE(Logged(phone, 3, "psensor no-cover cali failed!\n"));
  EXPECT_TRUE(Logged(phone, 3, "failed \n"));
}

TEST(CalibrixCalibrationSeries, SecondLoopCanRescueTheSeries) {
  sim::Phone phone;
  phone.drivers().Script("samples PROX_READ_RAW 1 1 1 1 1 30 30 30 30 30 30 60 60 60 60 60 60");
  sim::RunResult run = Probe(phone, {"Get_data", "p"});
  EXPECT_EQ(run.out, "result 0 samples 60 60 60 60 60 60\n");
  EXPECT_TRUE(Logged(phone, 3, "psensor no-cover cali: avg_value_cal: 30 invalid, this sample loop abandon, try again!\n"));
  EXPECT_TRUE(Logged(phone, 3, "sensor_cali_sample_loop[2] sensor_sample_max_loop[2]\n"));
}

TEST(CalibrixCalibrationSeries, FineCheckAbandonsALoopAtTheFirstOutlier) {
  sim::Phone phone;
  phone.SetProperty("persist.vendor.psensors.ct.eval.algo.type", "1");
  phone.SetProperty("persist.vendor.psensors.ct.sample.max.loop", "1");
  phone.drivers().Script("samples PROX_READ_RAW 9 9 9 9 9 50 60 101 70");
  sim::RunResult run = Probe(phone, {"Get_data", "p"});
  EXPECT_EQ(run.out, "failed \n");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(TraceSteps(phone),
            Join({kNocoverStart, {"PROX_SET_POWER 1"}, Warmup("PROX_READ_RAW -> 9"),
                  Kept("PROX_READ_RAW", {50, 60, 101}), kSampleAgain, {"PROX_SET_POWER 0"}}));
  EXPECT_TRUE(Logged(phone, 3, "g_ct_evaluation_algorithm_type: fine\n"));
  EXPECT_TRUE(Logged(phone, 3, "psensor no-cover cali: algo_type: fine raw data[2]: 101 invalid, this sample loop abandon, try again!\n"));
}

TEST(CalibrixCalibrationSeries, TuningPropertiesSetTheLimits) {
  struct Case {
    const char* min;
    const char* max;
    const char* algo;
    std::string out;
  } cases[] = {
      {"10", "20", "0", "failed \n"},                            // average 56 above 20
      {"50", "60", "0", "result 0 samples 30 50 50 50 50 110\n"},  // average 56 inside
      {"x", "y", "0", "failed \n"},                              // non-numbers: 0..0
      {"0", "200", "7", "result 0 samples 30 50 50 50 50 110\n"},  // neither check
  };
  for (const Case& c : cases) {
    sim::Phone phone;
    phone.SetProperty("persist.vendor.psensors.valid.ct.min", c.min);
    phone.SetProperty("persist.vendor.psensors.valid.ct.max", c.max);
    phone.SetProperty("persist.vendor.psensors.ct.eval.algo.type", c.algo);
    phone.SetProperty("persist.vendor.psensors.ct.sample.max.loop", "1");
    phone.drivers().Script("samples PROX_READ_RAW 9 9 9 9 9 30 50 50 50 50 110");
    sim::RunResult run = Probe(phone, {"Get_data", "p"});
    EXPECT_EQ(run.out, c.out) << c.min << ".." << c.max << " algo " << c.algo;
    EXPECT_EQ(run.status, 0);
  }
}

TEST(CalibrixCalibrationSeries, NoLoopsAllowedGivesUpAfterTheWarmup) {
  sim::Phone phone;
  phone.SetProperty("persist.vendor.psensors.ct.sample.max.loop", "0");
  sim::RunResult run = Probe(phone, {"Get_data", "p"});
  EXPECT_EQ(run.out, "failed \n");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(TraceSteps(phone), Join({kNocoverStart, {"PROX_SET_POWER 1"},
                                     Warmup("PROX_READ_RAW -> 100"), {"PROX_SET_POWER 0"}}));
}

TEST(CalibrixCalibrationSeries, RefusedNocoverStartIsForced) {
  struct Case {
    int error;
    std::string message;
  } cases[] = {
      {16, " psensor enabled by factory! cali failed! PS calibration must be performed in the disabled state\n"},
      {13, "psensor enabled by android and factory! cali failed! PS calibration must be performed in the disabled state\n"},
      {11, "psensor enabled by android! cali failed! PS calibration must be performed in the disabled state\n"},
      {5, ""},
  };
  for (const Case& c : cases) {
    sim::Phone phone;
    std::string e = std::to_string(c.error);
    phone.drivers().Script("fail PROX_START_NOCOVER_CALI errno " + e);
    sim::RunResult run = Probe(phone, {"Get_data", "p"});
    EXPECT_EQ(run.out, "result 0 samples 100 100 100 100 100 100\n") << e;
    Steps steps = TraceSteps(phone);
    ASSERT_GE(steps.size(), 4u);
    EXPECT_EQ(Steps(steps.begin(), steps.begin() + 4),
              (Steps{"PROX_START_NOCOVER_CALI = -1 errno " + e, "PROX_START_NOCOVER_CALI 1",
                     "pause 0.5", "pause 0.5"}))
        << e;
    EXPECT_TRUE(Logged(phone, 6, "enable cali err: -1, errno: " + e + "\n")) << e;
    if (!c.message.empty()) {
      EXPECT_TRUE(Logged(phone, 6, c.message)) << e;
    }
    EXPECT_TRUE(Logged(phone, 6, "try to cali psensor ct with force power down\n")) << e;
  }
}

TEST(CalibrixCalibrationSeries, FailedForcedStartReturnsMinusOneOrGivesUp) {
  struct Case {
    const char* max_loop;
    std::string out;
  } cases[] = {{"2", "result -1 samples 0 0 0 0 0 0\n"}, {"-1", "failed \n"}};
  for (const Case& c : cases) {
    sim::Phone phone;
    phone.SetProperty("persist.vendor.psensors.ct.sample.max.loop", c.max_loop);
    phone.drivers().Script("fail PROX_START_NOCOVER_CALI errno 16 times 2");
    sim::RunResult run = Probe(phone, {"Get_data", "p"});
    EXPECT_EQ(run.out, c.out) << c.max_loop;
    EXPECT_EQ(run.status, 0) << c.max_loop;
    EXPECT_EQ(TraceSteps(phone), (Steps{"PROX_START_NOCOVER_CALI = -1 errno 16",
                                        "PROX_START_NOCOVER_CALI = -1 errno 16"}))
        << c.max_loop;
    EXPECT_TRUE(Logged(phone, 6,
                       "enable cali with force power down, err: -1, errno: 16, Please check what "
                       "happend!\n"));
  }
}

TEST(CalibrixCalibrationSeries, TestModeStopsAfterAForcedStart) {
  sim::Phone phone;
  phone.drivers().Script("fail PROX_START_NOCOVER_CALI errno 11");
  sim::RunResult run = Probe(phone, {"Get_data", "p"}, {"-s"});
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(TraceSteps(phone), (Steps{"PROX_START_NOCOVER_CALI = -1 errno 11",
                                      "PROX_START_NOCOVER_CALI 1"}));
  EXPECT_TRUE(Logged(phone, 6, "exit 0 for test!"));
}

TEST(CalibrixCalibrationSeries, DeviceFailures) {
  struct Case {
    std::string scenario;
    std::string out;
    Steps steps;
  } cases[] = {
      {"absent /dev/als_ps",
       "alsps_open: Couldn't open als_ps (No such file or directory)result -1 samples 0 0 0 0 0 0\n",
       {}},
      {"fail LIGHT_SET_POWER errno 5",
       "power_contorl: als mode control err (Input/output error)\nresult -1 samples 0 0 0 0 0 0\n",
       {"LIGHT_SET_POWER = -1 errno 5"}},
      {"fail LIGHT_READ_RAW errno 5",
       "alsps_data_read: read err: FD -1 (Input/output error)\nresult -2 samples 0 0 0 0 0 0\n",
       {"LIGHT_SET_POWER 1", "pause 0.1", "LIGHT_READ_RAW = -1 errno 5", "LIGHT_SET_POWER 0"}},
      // A kept sample fails: the series stops there and switches off.
      {"fail LIGHT_READ_RAW errno 5 after 7",
       "alsps_data_read: read err: FD -1 (Input/output error)\nresult -2 samples 200 200 0 0 0 0\n",
       Join({{"LIGHT_SET_POWER 1"}, Warmup("LIGHT_READ_RAW -> 200"),
             Kept("LIGHT_READ_RAW", {200, 200}),
             {"pause 0.2", "LIGHT_READ_RAW = -1 errno 5", "LIGHT_SET_POWER 0"}})},
      {"fail LIGHT_SET_POWER errno 5 after 1",
       "power_contorl: als mode control err (Input/output error)\n"
       "result -1 samples 200 200 200 200 200 200\n",
       Join({{"LIGHT_SET_POWER 1"}, Warmup("LIGHT_READ_RAW -> 200"),
             Kept("LIGHT_READ_RAW", {200, 200, 200, 200, 200, 200}),
             {"LIGHT_SET_POWER = -1 errno 5"}})},
  };
  for (const Case& c : cases) {
    sim::Phone phone;
    phone.drivers().Script(c.scenario);
    sim::RunResult run = Probe(phone, {"Get_data", "l"});
    EXPECT_EQ(MaskDescriptor(run.out), c.out) << c.scenario;
    EXPECT_EQ(TraceSteps(phone), c.steps) << c.scenario;
  }
}

TEST(CalibrixResultPoll, PassesOnceThePropertyIsNonZero) {
  struct Case {
    const char* type;
    std::vector<std::string> options;
    const char* property;
    const char* value;
    Steps pauses;
  } cases[] = {
      {"g", {}, "persist.vendor.sensors_accel_calibrate", "1", {"pause 0.1"}},
      {"l", {}, "persist.vendor.sensors_als_light_calibrate", "2", {"pause 0.1"}},
      {"b", {}, "persist.vendor.sensors_als_blackbox_calibrate", "1", {"pause 0.1"}},
      {"m", {}, "persist.vendor.sensors_mag_calibrate", "-1", {"pause 0.1"}},
      {"p", {}, "persist.vendor.sensors_prox_ct_calibrate", "1", {"pause 0.1"}},
      {"p", {"-m", "3cm"}, "persist.vendor.sensors_p_three_calibrate", "1", {"pause 0.1"}},
      {"s", {}, "persist.vendor.sensors_sar_calibrate", "1",
       Join({{"pause 0.1"}, Repeat(4, {"pause 0.5"})})},
  };
  for (const Case& c : cases) {
    sim::Phone phone;
    phone.SetProperty(c.property, c.value);
    sim::RunResult run = Probe(phone, {"calibration_get_result", c.type}, c.options);
    EXPECT_EQ(run.out, "pass \nresult 0\n") << c.property;
    EXPECT_EQ(TraceSteps(phone), c.pauses) << c.property;
  }
}

TEST(CalibrixResultPoll, FailsAfter101RoundsWhenNothingTurnsOn) {
  struct Case {
    const char* type;
    std::vector<std::string> options;
    const char* property;
    const char* value;
  } cases[] = {
      {"g", {}, "persist.vendor.sensors_accel_calibrate", "abc"},
      {"g", {}, "persist.vendor.sensors_accel_calibrate", "0"},
      {"l", {}, "persist.vendor.sensors_accel_calibrate", "1"},     // another letter's
      {"p", {"-m", "3cm"}, "persist.vendor.sensors_prox_ct_calibrate", "1"},  // other step's
      {"y", {}, "persist.vendor.sensors_accel_calibrate", "1"},     // no property at all
  };
  for (const Case& c : cases) {
    sim::Phone phone;
    phone.SetProperty(c.property, c.value);
    sim::RunResult run = Probe(phone, {"calibration_get_result", c.type}, c.options);
    EXPECT_EQ(run.out, "failed \nresult 0\n") << c.type << " " << c.property;
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(TraceSteps(phone), Repeat(101, {"pause 0.1"})) << c.type << " " << c.property;
  }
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
    for (int i = 0; i < 1000 && phone.Trace("pause").size() < 3; ++i) usleep(10000);
    phone.SetProperty("persist.vendor.sensors_accel_calibrate", "1");
  });
  sim::RunResult run = Probe(phone, {"calibration_get_result", "g"});
  setter.join();
  EXPECT_EQ(run.out, "pass \nresult 0\n");
  size_t pauses = TraceSteps(phone).size();
  EXPECT_GE(pauses, 3u);
  EXPECT_LT(pauses, 101u);
}

TEST(CalibrixSensorDelay, TwoHalfSecondPausesPerSecond) {
  struct Case {
    const char* seconds;
    int pauses;
  } cases[] = {{"3", 6}, {"1", 2}, {"0", 0}, {"-2", 0}};
  for (const Case& c : cases) {
    sim::Phone phone;
    sim::RunResult run = Probe(phone, {"sensor_delay_s", c.seconds});
    EXPECT_EQ(run.out, "result 0\n") << c.seconds;
    EXPECT_EQ(TraceSteps(phone), Repeat(c.pauses, {"pause 0.5"})) << c.seconds;
  }
}

}  // namespace
}  // namespace calibrix_test
