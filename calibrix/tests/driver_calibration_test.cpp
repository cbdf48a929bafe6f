// Calibrations the drivers take up (light factor, dark value, accelerometer,
// magnetometer, SAR), their read-backs, and the SAR and gyroscope samples,
// on the phone.
#include <gtest/gtest.h>

#include "phone_helpers.h"

namespace calibrix_test {
namespace {

using Args = std::vector<std::string>;

Args Calibrix(const std::string& verb, const std::string& type, Args more = {}) {
  Args args = {"calibrix", "-w", verb, "-t", type};
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

Steps LightSeries(int value) {
  std::string read = "LIGHT_READ_RAW -> " + std::to_string(value);
  return Join({{"LIGHT_SET_POWER 1"}, Repeat(5, {"pause 0.1", read}), Repeat(6, {"pause 0.2", read}),
               {"LIGHT_SET_POWER 0"}});
}

const Steps kPollRan = Repeat(101, {"pause 0.1"});

// --- light factor and dark value

TEST(CalibrixLightCalibration, SendsTwoHundredThousandOverTheAverage) {
  struct Case {
    int average;
    int sent;
  } cases[] = {{200, 1000}, {1, 3392}, {0, 0}};
  for (const Case& c : cases) {
    sim::Phone phone;
    std::string avg = std::to_string(c.average);
    std::string sent = std::to_string(c.sent);
    phone.drivers().Script("samples LIGHT_READ_RAW " + avg);
    sim::RunResult run = phone.Run(Calibrix("calibration", "l"));
    EXPECT_EQ(run.out, "pass \n") << avg;
    EXPECT_EQ(run.status, 0) << avg;
    Steps steps = TraceSteps(phone);
    int rounds = TakePollRounds(&steps);
    EXPECT_GE(rounds, 1) << avg;
    EXPECT_LT(rounds, 101) << avg;
    EXPECT_EQ(steps, Join({LightSeries(c.average), {"LIGHT_SET_CALI " + sent}})) << avg;
    EXPECT_EQ(phone.drivers().State("als_ps.light_cali"), sent) << avg;
    EXPECT_TRUE(Logged(phone, 3, "offset_lux=" + sent + ",  raw_data_avg=" + avg + "\n")) << avg;
  }
}

TEST(CalibrixLightCalibration, DarkValueIsTheAverageAndTheExitStatus) {
  for (const char* respond : {"", "respond all never"}) {
    sim::Phone phone;
    phone.SetProperty("persist.vendor.sensors_als_blackbox_calibrate", "1");
    phone.drivers().Script(std::string("samples LIGHT_READ_RAW 300\n") + respond);
    sim::RunResult run = phone.Run(Calibrix("calibration", "b"));
    bool taken_up = respond[0] == '\0';
    EXPECT_EQ(run.out, taken_up ? "pass \n" : "failed \n") << respond;
    EXPECT_EQ(run.status, 44) << respond;  // 300 in 8 bits, after the poll either way
    Steps steps = TraceSteps(phone);
    int rounds = TakePollRounds(&steps);
    EXPECT_EQ(rounds == 101, !taken_up) << respond;
    EXPECT_EQ(steps, Join({LightSeries(300), {"LIGHT_SET_ZERO_LUX_CALI 300"}})) << respond;
    EXPECT_TRUE(Logged(phone, 3, "raw_variance=0.000000")) << respond;
  }
}

TEST(CalibrixLightCalibration, NeverTakenUpFails) {
  sim::Phone phone;
  phone.drivers().Script("respond all never");
  sim::RunResult run = phone.Run(Calibrix("calibration", "l"));
  EXPECT_EQ(run.out, "failed \n");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(TraceSteps(phone), Join({LightSeries(200), {"LIGHT_SET_CALI 1000"}, kPollRan}));
  EXPECT_EQ(phone.GetProperty("persist.vendor.sensors_als_light_calibrate"), "0");
}

TEST(CalibrixLightCalibration, Failures) {
  struct Case {
    std::string type;
    std::string scenario;
    std::string out;
    int status;
  } cases[] = {
      {"l", "fail LIGHT_SET_CALI errno 5",
       "set_als_cali: enable cali err: -1\nFail to calibrate lsensor\n", 255},
      {"b", "fail LIGHT_SET_ZERO_LUX_CALI errno 5 result -2",
       "set_als_0lux_cali: enable cali err: -2\nFail read b sensor data : -2\n", 254},
      // The series is a light series under both letters.
      {"b", "fail LIGHT_SET_POWER errno 5",
       "power_contorl: als mode control err (Input/output error)\nFail read l sensor data : -1\n",
       255},
      {"l", "absent /dev/als_ps",
       "alsps_open: Couldn't open als_ps (No such file or directory)"
       "Fail read l sensor data : -1\n",
       255},
  };
  for (const Case& c : cases) {
    sim::Phone phone;
    phone.drivers().Script(c.scenario);
    sim::RunResult run = phone.Run(Calibrix("calibration", c.type));
    EXPECT_EQ(run.out, c.out) << c.scenario;
    EXPECT_EQ(run.status, c.status) << c.scenario;
    Steps steps = TraceSteps(phone);  // no poll after a failure
    if (!steps.empty()) {
      EXPECT_NE(steps.back(), "pause 0.1") << c.scenario;
    }
  }
}

TEST(CalibrixLightCalibration, MissingNodeGivesTheNegatedErrno) {
  sim::Phone phone;
  phone.drivers().Script("absent /dev/als_ps");
  sim::RunResult run = Probe(phone, {"set_als_cali", "1000"});
  EXPECT_EQ(run.out,
            "set_als_cali: Couldn't find or open file sensor (No such file or directory)"
            "result -2\n");
}

TEST(CalibrixGetconfigLight, ShowsTheFactorReadBack) {
  struct Case {
    std::string scenario;
    std::string out;
    int status;
  } cases[] = {
      {"set als_ps.light_cali 1500", "Success get_als_cali:1.500\n", 0},
      {"set als_ps.light_cali -250", "Success get_als_cali:-0.250\n", 0},
      {"set als_ps.light_cali 0", "Use init als_factor: 1 !\n", 0},
      {"fail LIGHT_GET_CALI errno 5",
       "get_als_cali: get_cali err: -1\nFail read l sensor factor : -1\n", 255},
      {"absent /dev/als_ps", "get_als_cali: invalid file handle: -1\nFail read l sensor factor : -22\n",
       234},
  };
  for (const Case& c : cases) {
    sim::Phone phone;
    phone.drivers().Script(c.scenario);
    sim::RunResult run = phone.Run(Calibrix("getconfig", "l"));
    EXPECT_EQ(run.out, c.out) << c.scenario;
    EXPECT_EQ(run.status, c.status) << c.scenario;
  }
}

// --- accelerometer and magnetometer

TEST(CalibrixAccelerometerCalibration, StartsTheDriversOwnAndWaits) {
  // Whether the driver answers with one word or fills a text buffer, the
  // start is the same and nothing beyond the buffer is touched.
  for (const char* reply : {"word", "text"}) {
    sim::Phone phone;
    phone.drivers().Script(std::string("set gsensor.start_reply ") + reply);
    sim::RunResult run = phone.Run(Calibrix("calibration", "g"));
    EXPECT_EQ(run.out, "pass \n") << reply;
    EXPECT_EQ(run.status, 0) << reply;
    Steps steps = TraceSteps(phone);
    int rounds = TakePollRounds(&steps);
    EXPECT_GE(rounds, 1) << reply;
    ASSERT_EQ(steps.size(), 3u) << reply;
    EXPECT_EQ(steps[0], "ACC_SET_POWER 1") << reply;
    EXPECT_EQ(steps[1], "pause 0.2") << reply;
    EXPECT_EQ(steps[2].rfind("ACC_START_STATIC_CALI", 0), 0u) << reply;
    EXPECT_EQ(phone.drivers().State("gsensor.power"), "1") << reply;  // on until the end
    EXPECT_EQ(phone.drivers().State("gsensor.static_starts"), "1") << reply;
  }
  sim::Phone phone;
  phone.Run(Calibrix("calibration", "g"));
  EXPECT_EQ(TraceSteps(phone)[2], "ACC_START_STATIC_CALI 1");
}

TEST(CalibrixAccelerometerCalibration, FailedStartShowsOnlyInTheVerdict) {
  struct Case {
    std::string scenario;
    std::string out;
    Steps steps;
  } cases[] = {
      {"absent /dev/gsensor",
       "gsensor_start_static_calibration: Couldn't find or open file sensor "
       "(No such file or directory)failed \n",
       {}},
      {"fail ACC_SET_POWER errno 5",
       "gsensor_power_contorl: power switch err (Input/output error)\n"
       "gsensor_start_static_calibration: set mode fail (Input/output error)failed \n",
       {"ACC_SET_POWER = -1 errno 5"}},
      {"fail ACC_START_STATIC_CALI errno 5 result -7",
       "gsensor_start_static_calibration: enable cali err: -7\nfailed \n",
       {"ACC_SET_POWER 1", "pause 0.2", "ACC_START_STATIC_CALI = -7 errno 5"}},
  };
  for (const Case& c : cases) {
    sim::Phone phone;
    phone.SetProperty("persist.vendor.sensors_accel_calibrate", "1");
    phone.drivers().Script(c.scenario);
    sim::RunResult run = phone.Run(Calibrix("calibration", "g"));
    EXPECT_EQ(run.out, c.out) << c.scenario;
    EXPECT_EQ(run.status, 0) << c.scenario;
    EXPECT_EQ(TraceSteps(phone), Join({c.steps, kPollRan})) << c.scenario;
  }
}

TEST(CalibrixGetconfigAccelerometer, ShowsTheDriversCalibration) {
  struct Case {
    std::string scenario;
    std::string out;
    int status;
  } cases[] = {
      {"set gsensor.cali_x 12\nset gsensor.cali_y -3400\nset gsensor.cali_z 9807",
       "Success getconfig gsensor :    0.0120   -3.4000     9.8070 \n", 0},
      {"fail ACC_GET_CALI errno 5 result -3",
       "gsensor_get_cali: get_cali err: -3\nFail config_read_from_nv: -3\n", 253},
      {"absent /dev/gsensor",
       "gsensor_get_cali: invalid file handle: -1\nFail config_read_from_nv: -22\n", 234},
  };
  for (const Case& c : cases) {
    sim::Phone phone;
    phone.drivers().Script(c.scenario);
    sim::RunResult run = phone.Run(Calibrix("getconfig", "g"));
    EXPECT_EQ(run.out, c.out) << c.scenario;
    EXPECT_EQ(run.status, c.status) << c.scenario;
  }
}

TEST(CalibrixMagnetometerCalibration, SamplesQuietlyThenWaits) {
  sim::Phone phone;
  sim::RunResult run = phone.Run(Calibrix("calibration", "m", {"-c", "2"}));
  EXPECT_EQ(run.out, "pass \n");
  EXPECT_EQ(run.status, 0);
  Steps steps = TraceSteps(phone);
  int rounds = TakePollRounds(&steps);
  EXPECT_GE(rounds, 1);
  EXPECT_LT(rounds, 101);
  EXPECT_EQ(steps, (Steps{"MAG_SET_POWER 1", "pause 0.2", "MAG_READ_TEXT -> 64 ffffff9c 1f4",
                          "pause 0.2", "pause 0.2", "MAG_READ_TEXT -> 64 ffffff9c 1f4",
                          "MAG_SET_POWER 0"}));
}

TEST(CalibrixMagnetometerCalibration, PropertyIsNotResetBeforehand) {
  sim::Phone phone;
  phone.SetProperty("persist.vendor.sensors_mag_calibrate", "1");
  phone.drivers().Script("respond all never");
  sim::RunResult run = phone.Run(Calibrix("calibration", "m"));
  EXPECT_EQ(run.out, "pass \n");
  EXPECT_EQ(TraceSteps(phone), (Steps{"MAG_SET_POWER 1", "pause 0.2",
                                      "MAG_READ_TEXT -> 64 ffffff9c 1f4", "MAG_SET_POWER 0",
                                      "pause 0.1"}));
}

TEST(CalibrixMagnetometerCalibration, FailedSeriesEndsBeforeThePoll) {
  sim::Phone phone;
  phone.drivers().Script("absent /dev/msensor");
  sim::RunResult run = phone.Run(Calibrix("calibration", "m"));
  EXPECT_EQ(run.out,
            "msensor_open: Couldn't open msensor (No such file or directory)"
            "Get_msensor_data: open msensor fail (No such file or directory)"
            "Fail read m sensor data : -1\n");
  EXPECT_EQ(run.status, 255);
  EXPECT_TRUE(TraceSteps(phone).empty());
}

// --- SAR

TEST(CalibrixSarCalibration, StartsTheDriversCalibrationAndSettlesAfterThePass) {
  sim::Phone phone;
  sim::RunResult run = phone.Run(Calibrix("calibration", "s"));
  EXPECT_EQ(run.out, "pass \n");
  EXPECT_EQ(run.status, 0);
  Steps steps = TraceSteps(phone);
  ASSERT_GE(steps.size(), 7u);
  EXPECT_EQ(Steps(steps.end() - 4, steps.end()), Repeat(4, {"pause 0.5"}));
  steps.resize(steps.size() - 4);
  int rounds = TakePollRounds(&steps);
  EXPECT_GE(rounds, 1);
  EXPECT_LT(rounds, 101);
  EXPECT_EQ(steps, (Steps{"SAR_SET_POWER 1", "pause 0.2", "SAR_CALIBRATE"}));
  EXPECT_EQ(phone.drivers().State("sar.power"), "1");  // on until the end
  EXPECT_EQ(phone.drivers().State("sar.calibrations"), "1");
}

TEST(CalibrixSarCalibration, NeverTakenUpFails) {
  sim::Phone phone;
  phone.drivers().Script("respond all never");
  sim::RunResult run = phone.Run(Calibrix("calibration", "s"));
  EXPECT_EQ(run.out, "failed \n");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(TraceSteps(phone),
            Join({{"SAR_SET_POWER 1", "pause 0.2", "SAR_CALIBRATE"}, kPollRan}));
}

TEST(CalibrixSarCalibration, FailuresEndWithTheirCode) {
  struct Case {
    std::string scenario;
    std::string out;
    int status;
    Steps steps;
  } cases[] = {
      {"fail SAR_CALIBRATE errno 5 result -3",
       "set_sar_cali: qvd--enable cali err: -3\nset_sar_cali: sar cali fail\n"
       "Fail set  sar  sensor cali\n",
       253, {"SAR_SET_POWER 1", "pause 0.2", "SAR_CALIBRATE = -3 errno 5"}},
      {"fail SAR_SET_POWER errno 5",
       "power_contorl: sar mode control err (Input/output error)\n"
       "set_sar_cali: open sar fd fail\n"
       "set_sar_cali: set   sar mode fail (Input/output error)Fail set  sar  sensor cali\n",
       255, {"SAR_SET_POWER = -1 errno 5"}},
      {"absent /dev/sar",
       "set_sar_cali: Couldn't find or open sar  sensor (No such file or directory)"
       "Fail set  sar  sensor cali\n",
       254, {}},
  };
  for (const Case& c : cases) {
    sim::Phone phone;
    phone.drivers().Script(c.scenario);
    sim::RunResult run = phone.Run(Calibrix("calibration", "s"));
    EXPECT_EQ(run.out, c.out) << c.scenario;
    EXPECT_EQ(run.status, c.status) << c.scenario;
    EXPECT_EQ(TraceSteps(phone), c.steps) << c.scenario;
  }
}

TEST(CalibrixGetconfigSar, NotesTheSixCalibrationWords) {
  sim::Phone phone;
  phone.drivers().Script("set sar.cali 1,2,3,4,5,-6");
  sim::RunResult run = phone.Run(Calibrix("getconfig", "s"));
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(TraceSteps(phone), (Steps{"SAR_SET_POWER 1", "SAR_GET_CALI -> 1,2,3,4,5,-6"}));
  EXPECT_EQ(phone.drivers().State("sar.power"), "1");
  EXPECT_TRUE(Logged(phone, 3,
                     "x=1.000000,y=2.000000,z=3.000000,e=4.000000,f=5.000000,g=-6.000000\n"));
  EXPECT_TRUE(Logged(phone, 3, " read s  sensor factor : 0\n"));
}

TEST(CalibrixGetconfigSar, Failures) {
  struct Case {
    std::string scenario;
    std::string out;
    int status;
  } cases[] = {
      {"fail SAR_GET_CALI errno 5",
       "get_sar_cali: get sar cail data fail : -1\nFail read s sensor factor : -2\n", 254},
      {"fail SAR_SET_POWER errno 5",
       "power_contorl: sar mode control err (Input/output error)\n"
       "get_sar_cali: set   sar mode fail (Input/output error)Fail read s sensor factor : -1\n",
       255},
      {"absent /dev/sar",
       "get_sar_cali: invalid file handle: -1\nFail read s sensor factor : -22\n", 234},
  };
  for (const Case& c : cases) {
    sim::Phone phone;
    phone.drivers().Script(c.scenario);
    sim::RunResult run = phone.Run(Calibrix("getconfig", "s"));
    EXPECT_EQ(run.out, c.out) << c.scenario;
    EXPECT_EQ(run.status, c.status) << c.scenario;
  }
}

TEST(CalibrixMeasureSar, ShowsStageZeroThenStageOneValues) {
  struct Case {
    std::string samples;
    std::string out;
  } cases[] = {
      // (high, low) halves (1, 2), (3, 4), (5, 6)
      {"65538,196612,327686", "2.000000,4.000000,6.000000,1.000000,3.000000,5.000000\n"},
      // 0x0064ff38, 0xffff0010, 0x0000f000
      {"6618936,-65520,61440",
       "-200.000000,16.000000,61440.000000,100.000000,-1.000000,0.000000\n"},
  };
  for (const Case& c : cases) {
    sim::Phone phone;
    phone.drivers().Script("samples SAR_READ " + c.samples);
    sim::RunResult run = phone.Run(Calibrix("measure", "s"));
    EXPECT_EQ(run.out, c.out) << c.samples;
    EXPECT_EQ(run.status, 0) << c.samples;
    // 0.4 s of pauses; the sensor is left on.
    EXPECT_EQ(TraceSteps(phone), (Steps{"SAR_SET_POWER 1", "pause 0.2", "pause 0.2",
                                        "SAR_READ -> " + c.samples}))
        << c.samples;
  }
}

TEST(CalibrixMeasureSar, CountAndIntervalSetSamplesAndPauses) {
  sim::Phone phone;
  sim::RunResult run = phone.Run(Calibrix("measure", "s", {"-c", "2", "-i", "50"}));
  const std::string line = "50.000000,50.000000,50.000000,100.000000,100.000000,100.000000\n";
  EXPECT_EQ(run.out, line + line);
  EXPECT_EQ(run.status, 0);
  const std::string read = "SAR_READ -> 6553650,6553650,6553650";
  EXPECT_EQ(TraceSteps(phone), (Steps{"SAR_SET_POWER 1", "pause 0.2", "pause 0.2", read,
                                      "pause 0.05", "pause 0.2", read}));
}

TEST(CalibrixMeasureSar, Failures) {
  struct Case {
    std::string scenario;
    std::string out;
    int status;
  } cases[] = {
      {"fail SAR_READ errno 5",
       "get_sar_data: read sar data fail (Input/output error)Fail read s sensor factor : -2\n",
       254},
      {"fail SAR_SET_POWER errno 5",
       "power_contorl: sar mode control err (Input/output error)\n"
       "get_sar_data: set   sar mode fail (Input/output error)Fail read s sensor factor : -1\n",
       255},
      {"absent /dev/sar",
       "get_sar_data: invalid file handle: -1\nFail read s sensor factor : -22\n", 234},
  };
  for (const Case& c : cases) {
    sim::Phone phone;
    phone.drivers().Script(c.scenario);
    sim::RunResult run = phone.Run(Calibrix("measure", "s"));
    EXPECT_EQ(run.out, c.out) << c.scenario;
    EXPECT_EQ(run.status, c.status) << c.scenario;
  }
}

TEST(CalibrixSarRoutines, OtherLettersAreRefusedWithoutARequest) {
  sim::Phone phone;
  sim::RunResult run = Probe(phone, {"sar", "p"});
  EXPECT_EQ(run.out,
            "get_sar_data: the sensor type is not sar!get_sar_data -1\n"
            "set_sar_cali: the sensor type is not sar!set_sar_cali -1\n"
            "get_sar_cali -1\n");
  EXPECT_TRUE(phone.Trace().empty());
}

// --- gyroscope

TEST(CalibrixMeasureGyroscope, ShowsOneSampleInUnits) {
  sim::Phone phone;
  phone.drivers().Script("samples GYRO_READ 1000,-500,0");
  sim::RunResult run = phone.Run(Calibrix("measure", "y"));
  EXPECT_EQ(run.out, "   1.0000   -0.5000    0.0000 \n");
  EXPECT_EQ(run.status, 0);
  // No power request for the gyroscope.
  EXPECT_EQ(TraceSteps(phone), (Steps{"pause 0.2", "GYRO_READ -> 1000,-500,0"}));
}

TEST(CalibrixMeasureGyroscope, Failures) {
  struct Case {
    std::string scenario;
    std::string out;
    int status;
  } cases[] = {
      {"fail GYRO_READ errno 5",
       "get_gyro_data: read gyro data fail (Input/output error)Fail read y sensor data : -2\n",
       254},
      {"absent /dev/gyroscope",
       "get_gyro_data: Couldn't open gyroscope (No such file or directory)"
       "Fail read y sensor data : -1\n",
       255},
  };
  for (const Case& c : cases) {
    sim::Phone phone;
    phone.drivers().Script(c.scenario);
    sim::RunResult run = phone.Run(Calibrix("measure", "y"));
    EXPECT_EQ(run.out, c.out) << c.scenario;
    EXPECT_EQ(run.status, c.status) << c.scenario;
  }
}

// --- verdicts

// Each calibration that reaches its poll fails when the phone never takes it
// up; the verdict is not the exit status.
TEST(CalibrixCalibrationVerdict, NeverTakenUpPrintsFailedAndEndsWithZero) {
  struct Case {
    std::string type;
    Args more;
  } cases[] = {{"g", {}}, {"m", {}}, {"p", {"-m", "3cm"}}};
  for (const Case& c : cases) {
    sim::Phone phone;
    phone.WriteFile("/mnt/vendor/nvcfg/sensor/psensor_ct_tmp.txt", "100\n");
    phone.drivers().Script("respond all never");
    sim::RunResult run = phone.Run(Calibrix("calibration", c.type, c.more));
    EXPECT_EQ(run.out, "failed \n") << c.type;
    EXPECT_EQ(run.status, 0) << c.type;
    Steps steps = TraceSteps(phone);
    ASSERT_GE(steps.size(), 102u) << c.type;
    EXPECT_EQ(Steps(steps.end() - 101, steps.end()), kPollRan) << c.type;
    EXPECT_NE(steps[steps.size() - 102], "pause 0.1") << c.type;
  }
}

// --- shared rule of the calibration starts

// Descriptor 0 counts as a failed open; with no failed call behind it the
// routines must still not report success.
TEST(CalibrixCalibrationStarts, DescriptorZeroIsAFailureNeverASuccess) {
  sim::Phone phone;
  sim::RunResult run = Probe(phone, {"calibration_descriptor0"});
  EXPECT_EQ(run.out,
            "set_als_cali: Couldn't find or open file sensor (Success)set_als_cali -1\n"
            "set_als_0lux_cali: Couldn't find or open file sensor (Success)set_als_0lux_cali -1\n"
            "gsensor_start_static_calibration: Couldn't find or open file sensor (Success)"
            "gsensor_start_static_calibration -1\n"
            "set_sar_cali: Couldn't find or open sar  sensor (Success)set_sar_cali -1\n"
            "get_als_cali: invalid file handle: 0\nget_als_cali -22\n");
  EXPECT_TRUE(phone.Trace().empty());
}

}  // namespace
}  // namespace calibrix_test
