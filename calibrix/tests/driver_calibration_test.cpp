// Calibrations the drivers take up (light factor, dark value, accelerometer,
// magnetometer, SAR), their read-backs, and the SAR and gyroscope samples,
// on the phone.
#include <gtest/gtest.h>

#include "phone_helpers.h"

namespace calibrix_test {
namespace {

// Power on, five reads each after a 0.1 s pause, six reads each after a 0.2 s pause, then power
// off. That makes eleven reads, all of the same value.
Steps LightSeries(int value) {
  std::string read = "LIGHT_READ_RAW -> " + std::to_string(value);
  return Join({{"LIGHT_SET_POWER 1"}, Repeat(5, {"pause 0.100", read}), Repeat(6, {"pause 0.200", read}),
               {"LIGHT_SET_POWER 0"}});
}

// A poll that never sees its property runs out after 101 pauses of 0.1 s each.
const Steps kPollRan = Repeat(101, {"pause 0.100"});

// --- light factor and dark value

TEST(CalibrixLightCalibration, SendsTwoHundredThousandOverTheAverage) {
  // The value sent is 200000 divided by the average, cut to 16 bits. For example, 200000 / 200 =
  // 1000, and 200000 / 1 = 200000 wraps to 200000 − 196608 = 3392. An average of 0 sends 0 instead
  // of dividing.
  struct Case {
    std::string average;
    std::string sent;
  } cases[] = {{"200", "1000"}, {"1", "3392"}, {"0", "0"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.average);
    std::unique_ptr<sim::Phone> phone = Check(
        {.scenario = "samples LIGHT_READ_RAW " + c.average, .argv = Calibrix("calibration", "l"), .out = "pass \n"});
    Steps steps = TraceSteps(*phone);
    // TakePollRounds removes the poll's pauses from steps and counts them. Fewer than 101 rounds
    // means the property appeared before the poll ran out.
    int rounds = TakePollRounds(&steps);
    EXPECT_GE(rounds, 1);
    EXPECT_LT(rounds, 101);
    EXPECT_EQ(steps, Join({LightSeries(std::stoi(c.average)), {"LIGHT_SET_CALI " + c.sent}}));
    // The driver keeps the factor it was sent, so its state matches the request.
    EXPECT_EQ(phone->drivers().State("als_ps.light_cali"), c.sent);
    // The factor and the raw average are logged together at priority 3.
    EXPECT_TRUE(Logged(*phone, 3, "offset_lux=" + c.sent + ",  raw_data_avg=" + c.average + "\n"));
  }
}

TEST(CalibrixLightCalibration, DarkValueIsTheAverageAndTheExitStatus) {
  for (const bool taken_up : {true, false}) {
    SCOPED_TRACE(taken_up ? "taken up" : "never taken up");
    std::unique_ptr<sim::Phone> phone = Check(
        {.prepare = [](sim::Phone& p) { p.SetProperty("persist.vendor.sensors_als_blackbox_calibrate", "1"); },
         .scenario = std::string("samples LIGHT_READ_RAW 300\n") + (taken_up ? "" : "respond all never"),
         .argv = Calibrix("calibration", "b"),
         .out = taken_up ? "pass \n" : "failed \n",
         .status = 44});  // 300 in 8 bits, after the poll either way
    Steps steps = TraceSteps(*phone);
    int rounds = TakePollRounds(&steps);
    // The poll runs all 101 rounds only when the driver never takes the value up.
    EXPECT_EQ(rounds == 101, !taken_up);
    // The dark value goes to the driver as the raw average, 300, with no division.
    EXPECT_EQ(steps, Join({LightSeries(300), {"LIGHT_SET_ZERO_LUX_CALI 300"}}));
    // All eleven reads are equal, so the logged variance is zero.
    EXPECT_TRUE(Logged(*phone, 3, "raw_variance=0.000000"));
  }
}

TEST(CalibrixLightCalibration, NeverTakenUpFails) {
  // With no samples scripted, each read returns 200 and the request sends 1000. The poll then runs
  // out, so the run prints failed.
  std::unique_ptr<sim::Phone> phone =
      Check({.scenario = "respond all never",
             .argv = Calibrix("calibration", "l"),
             .out = "failed \n",
             .steps = Join({LightSeries(200), {"LIGHT_SET_CALI 1000"}, kPollRan})});
  // After a failed poll the property still reads 0.
  EXPECT_EQ(phone->GetProperty("persist.vendor.sensors_als_light_calibrate"), "0");
}

TEST(CalibrixLightCalibration, Failures) {
  // A scenario with only an errno makes the request return -1; a "result" sets the value itself.
  // The exit status is the low 8 bits, so -1 gives 255 and -2 gives 254. Under letter b the
  // failing series is reported as an l read.
  const sim::PhoneCase cases[] = {
      {.scenario = "fail LIGHT_SET_CALI errno 5",
       .argv = Calibrix("calibration", "l"),
       .out = "set_als_cali: enable cali err: -1\nFail to calibrate lsensor\n",
       .status = 255},
      {.scenario = "fail LIGHT_SET_ZERO_LUX_CALI errno 5 result -2",
       .argv = Calibrix("calibration", "b"),
       .out = "set_als_0lux_cali: enable cali err: -2\nFail read b sensor data : -2\n",
       .status = 254},
      // The series is a light series under both letters.
      {.scenario = "fail LIGHT_SET_POWER errno 5",
       .argv = Calibrix("calibration", "b"),
       .out = "power_contorl: als mode control err (Input/output error)\nFail read l sensor data : -1\n",
       .status = 255},
      {.scenario = "absent /dev/als_ps",
       .argv = Calibrix("calibration", "l"),
       .out = "alsps_open: Couldn't open als_ps (No such file or directory)"
              "Fail read l sensor data : -1\n",
       .status = 255},
  };
  for (const sim::PhoneCase& c : cases) {
    SCOPED_TRACE(sim::Describe(c));
    // Any failure ends the run before the poll, so the last step is never a poll pause.
    Steps steps = TraceSteps(*Check(c));  // no poll after a failure
    if (!steps.empty()) {
      EXPECT_NE(steps.back(), "pause 0.100");
    }
  }
}

TEST(CalibrixLightCalibration, MissingNodeGivesTheNegatedErrno) {
  // The probe calls the routine directly. With the node missing, the result is the negated errno:
  // No such file or directory gives -2.
  Check({.scenario = "absent /dev/als_ps",
         .argv = ProbeArgs({"set_als_cali", "1000"}),
         .out = "set_als_cali: Couldn't find or open file sensor (No such file or directory)result -2\n"});
}

TEST(CalibrixGetconfigLight, ShowsTheFactorReadBack) {
  // The factor is read back in thousandths: 1500 shows 1.500 and -250 shows -0.250. 0 counts as
  // unset, and the initial factor 1 is reported instead. A missing node gives -22 and status 234.
  const sim::PhoneCase cases[] = {
      {.scenario = "set als_ps.light_cali 1500", .argv = Calibrix("getconfig", "l"),
       .out = "Success get_als_cali:1.500\n"},
      {.scenario = "set als_ps.light_cali -250", .argv = Calibrix("getconfig", "l"),
       .out = "Success get_als_cali:-0.250\n"},
      {.scenario = "set als_ps.light_cali 0", .argv = Calibrix("getconfig", "l"),
       .out = "Use init als_factor: 1 !\n"},
      {.scenario = "fail LIGHT_GET_CALI errno 5", .argv = Calibrix("getconfig", "l"),
       .out = "get_als_cali: get_cali err: -1\nFail read l sensor factor : -1\n", .status = 255},
      {.scenario = "absent /dev/als_ps", .argv = Calibrix("getconfig", "l"),
       .out = "get_als_cali: invalid file handle: -1\nFail read l sensor factor : -22\n", .status = 234},
  };
  for (const sim::PhoneCase& c : cases) Check(c);
}

// --- accelerometer and magnetometer

TEST(CalibrixAccelerometerCalibration, StartsTheDriversOwnAndWaits) {
  // Whether the driver answers with one word or fills a text buffer, the
  // start is the same and nothing beyond the buffer is touched.
  for (const std::string reply : {"word", "text"}) {
    // Both reply modes must give the same three steps and the same driver state.
    SCOPED_TRACE(reply);
    std::unique_ptr<sim::Phone> phone = Check(
        {.scenario = "set gsensor.start_reply " + reply, .argv = Calibrix("calibration", "g"), .out = "pass \n"});
    Steps steps = TraceSteps(*phone);
    int rounds = TakePollRounds(&steps);
    EXPECT_GE(rounds, 1);
    // With the poll removed, the steps are exactly power on, a 0.2 s pause and the start request.
    ASSERT_EQ(steps.size(), 3u);
    EXPECT_EQ(steps[0], "ACC_SET_POWER 1");
    EXPECT_EQ(steps[1], "pause 0.200");
    EXPECT_EQ(steps[2].rfind("ACC_START_STATIC_CALI", 0), 0u);
    // The accelerometer stays powered after the start, and the driver records exactly one start.
    EXPECT_EQ(phone->drivers().State("gsensor.power"), "1");  // on until the end
    EXPECT_EQ(phone->drivers().State("gsensor.static_starts"), "1");
  }
  sim::Phone phone;
  phone.Run(Calibrix("calibration", "g"));
  // With the default reply, the start request carries the word 1.
  EXPECT_EQ(TraceSteps(phone)[2], "ACC_START_STATIC_CALI 1");
}

TEST(CalibrixAccelerometerCalibration, FailedStartShowsOnlyInTheVerdict) {
  // The property starts at 1. Each case still polls all 101 rounds and prints failed, so a failed
  // start shows only in the verdict; the status is still 0.
  auto taken_up = [](sim::Phone& phone) { phone.SetProperty("persist.vendor.sensors_accel_calibrate", "1"); };
  const sim::PhoneCase cases[] = {
      {.prepare = taken_up,
       .scenario = "absent /dev/gsensor",
       .argv = Calibrix("calibration", "g"),
       .out = "gsensor_start_static_calibration: Couldn't find or open file sensor "
              "(No such file or directory)failed \n",
       .steps = kPollRan},
      {.prepare = taken_up,
       .scenario = "fail ACC_SET_POWER errno 5",
       .argv = Calibrix("calibration", "g"),
       .out = "gsensor_power_contorl: power switch err (Input/output error)\n"
              "gsensor_start_static_calibration: set mode fail (Input/output error)failed \n",
       .steps = Join({{"ACC_SET_POWER = -1 errno 5"}, kPollRan})},
      {.prepare = taken_up,
       .scenario = "fail ACC_START_STATIC_CALI errno 5 result -7",
       .argv = Calibrix("calibration", "g"),
       .out = "gsensor_start_static_calibration: enable cali err: -7\nfailed \n",
       .steps = Join({{"ACC_SET_POWER 1", "pause 0.200", "ACC_START_STATIC_CALI = -7 errno 5"}, kPollRan})},
  };
  for (const sim::PhoneCase& c : cases) Check(c);
}

TEST(CalibrixGetconfigAccelerometer, ShowsTheDriversCalibration) {
  // The calibration words are read back in thousandths: 12 shows 0.0120, -3400 shows -3.4000 and
  // 9807 shows 9.8070. A failure ends with the low 8 bits of its result: -3 gives 253 and -22
  // gives 234.
  const sim::PhoneCase cases[] = {
      {.scenario = "set gsensor.cali_x 12\nset gsensor.cali_y -3400\nset gsensor.cali_z 9807",
       .argv = Calibrix("getconfig", "g"),
       .out = "Success getconfig gsensor :    0.0120   -3.4000     9.8070 \n"},
      {.scenario = "fail ACC_GET_CALI errno 5 result -3",
       .argv = Calibrix("getconfig", "g"),
       .out = "gsensor_get_cali: get_cali err: -3\nFail config_read_from_nv: -3\n",
       .status = 253},
      {.scenario = "absent /dev/gsensor",
       .argv = Calibrix("getconfig", "g"),
       .out = "gsensor_get_cali: invalid file handle: -1\nFail config_read_from_nv: -22\n",
       .status = 234},
  };
  for (const sim::PhoneCase& c : cases) Check(c);
}

TEST(CalibrixMagnetometerCalibration, SamplesQuietlyThenWaits) {
  // With -c 2 the samples are read twice but never printed. Each read follows a 0.2 s pause, an
  // extra 0.2 s pause comes between them, and the power goes off before the poll.
  std::unique_ptr<sim::Phone> phone = Check({.argv = Calibrix("calibration", "m", {"-c", "2"}), .out = "pass \n"});
  Steps steps = TraceSteps(*phone);
  int rounds = TakePollRounds(&steps);
  EXPECT_GE(rounds, 1);
  EXPECT_LT(rounds, 101);
  EXPECT_EQ(steps, (Steps{"MAG_SET_POWER 1", "pause 0.200", "MAG_READ_TEXT -> 64 ffffff9c 1f4", "pause 0.200",
                          "pause 0.200", "MAG_READ_TEXT -> 64 ffffff9c 1f4", "MAG_SET_POWER 0"}));
}

TEST(CalibrixMagnetometerCalibration, PropertyIsNotResetBeforehand) {
  // The property already holds 1 and is not cleared first, so the poll passes after one 0.1 s
  // pause even though the driver never responds.
  Check({.prepare = [](sim::Phone& phone) { phone.SetProperty("persist.vendor.sensors_mag_calibrate", "1"); },
         .scenario = "respond all never",
         .argv = Calibrix("calibration", "m"),
         .out = "pass \n",
         .steps = Steps{"MAG_SET_POWER 1", "pause 0.200", "MAG_READ_TEXT -> 64 ffffff9c 1f4", "MAG_SET_POWER 0",
                        "pause 0.100"}});
}

TEST(CalibrixMagnetometerCalibration, FailedSeriesEndsBeforeThePoll) {
  // A failed open ends the run before any request and before the poll, with status 255.
  Check({.scenario = "absent /dev/msensor",
         .argv = Calibrix("calibration", "m"),
         .out = "msensor_open: Couldn't open msensor (No such file or directory)"
                "Get_msensor_data: open msensor fail (No such file or directory)"
                "Fail read m sensor data : -1\n",
         .status = 255,
         .steps = Steps{}});
}

// --- SAR

TEST(CalibrixSarCalibration, StartsTheDriversCalibrationAndSettlesAfterThePass) {
  // SAR order: power on, a 0.2 s pause, the calibrate request, the poll, then four 0.5 s pauses
  // after the pass.
  std::unique_ptr<sim::Phone> phone = Check({.argv = Calibrix("calibration", "s"), .out = "pass \n"});
  Steps steps = TraceSteps(*phone);
  ASSERT_GE(steps.size(), 7u);
  // The four settling pauses are checked and removed before the poll's rounds are counted.
  EXPECT_EQ(Steps(steps.end() - 4, steps.end()), Repeat(4, {"pause 0.500"}));
  steps.resize(steps.size() - 4);
  int rounds = TakePollRounds(&steps);
  EXPECT_GE(rounds, 1);
  EXPECT_LT(rounds, 101);
  EXPECT_EQ(steps, (Steps{"SAR_SET_POWER 1", "pause 0.200", "SAR_CALIBRATE"}));
  // The SAR sensor stays powered, and the driver records exactly one calibration.
  EXPECT_EQ(phone->drivers().State("sar.power"), "1");  // on until the end
  EXPECT_EQ(phone->drivers().State("sar.calibrations"), "1");
}

TEST(CalibrixSarCalibration, NeverTakenUpFails) {
  // A failed poll is not followed by the 0.5 s settling pauses; the steps end with the poll.
  Check({.scenario = "respond all never",
         .argv = Calibrix("calibration", "s"),
         .out = "failed \n",
         .steps = Join({{"SAR_SET_POWER 1", "pause 0.200", "SAR_CALIBRATE"}, kPollRan})});
}

TEST(CalibrixSarCalibration, FailuresEndWithTheirCode) {
  // A failed calibrate request gives -3 and status 253, and a failed power request gives -1 and
  // 255. A missing node gives 254 here, not 255, and makes no request.
  const sim::PhoneCase cases[] = {
      {.scenario = "fail SAR_CALIBRATE errno 5 result -3",
       .argv = Calibrix("calibration", "s"),
       .out = "set_sar_cali: qvd--enable cali err: -3\nset_sar_cali: sar cali fail\n"
              "Fail set  sar  sensor cali\n",
       .status = 253,
       .steps = Steps{"SAR_SET_POWER 1", "pause 0.200", "SAR_CALIBRATE = -3 errno 5"}},
      {.scenario = "fail SAR_SET_POWER errno 5",
       .argv = Calibrix("calibration", "s"),
       .out = "power_contorl: sar mode control err (Input/output error)\n"
              "set_sar_cali: open sar fd fail\n"
              "set_sar_cali: set   sar mode fail (Input/output error)Fail set  sar  sensor cali\n",
       .status = 255,
       .steps = Steps{"SAR_SET_POWER = -1 errno 5"}},
      {.scenario = "absent /dev/sar",
       .argv = Calibrix("calibration", "s"),
       .out = "set_sar_cali: Couldn't find or open sar  sensor (No such file or directory)"
              "Fail set  sar  sensor cali\n",
       .status = 254,
       .steps = Steps{}},
  };
  for (const sim::PhoneCase& c : cases) Check(c);
}

TEST(CalibrixGetconfigSar, NotesTheSixCalibrationWords) {
  // getconfig s prints nothing on standard output. It powers the sensor on, leaves it on, and logs
  // the six words as decimals along with the result 0.
  std::unique_ptr<sim::Phone> phone = Check({.scenario = "set sar.cali 1,2,3,4,5,-6",
                                             .argv = Calibrix("getconfig", "s"),
                                             .out = "",
                                             .steps = Steps{"SAR_SET_POWER 1", "SAR_GET_CALI -> 1,2,3,4,5,-6"}});
  EXPECT_EQ(phone->drivers().State("sar.power"), "1");
  EXPECT_TRUE(Logged(*phone, 3, "x=1.000000,y=2.000000,z=3.000000,e=4.000000,f=5.000000,g=-6.000000\n"));
  EXPECT_TRUE(Logged(*phone, 3, " read s  sensor factor : 0\n"));
}

TEST(CalibrixGetconfigSar, Failures) {
  // A failed read gives -2 and status 254, a failed power request -1 and 255, and a missing node
  // -22 and 234.
  const sim::PhoneCase cases[] = {
      {.scenario = "fail SAR_GET_CALI errno 5",
       .argv = Calibrix("getconfig", "s"),
       .out = "get_sar_cali: get sar cail data fail : -1\nFail read s sensor factor : -2\n",
       .status = 254},
      {.scenario = "fail SAR_SET_POWER errno 5",
       .argv = Calibrix("getconfig", "s"),
       .out = "power_contorl: sar mode control err (Input/output error)\n"
              "get_sar_cali: set   sar mode fail (Input/output error)Fail read s sensor factor : -1\n",
       .status = 255},
      {.scenario = "absent /dev/sar",
       .argv = Calibrix("getconfig", "s"),
       .out = "get_sar_cali: invalid file handle: -1\nFail read s sensor factor : -22\n",
       .status = 234},
  };
  for (const sim::PhoneCase& c : cases) Check(c);
}

// Each SAR_READ word is split into a high and a low 16-bit half. The line lists the three low
// halves first, then the three high halves. For example, 65538 is 0x00010002, so its low half 2
// comes before its high half 1.
TEST(CalibrixMeasureSar, ShowsStageZeroThenStageOneValues) {
  // 0.4 s of pauses; the sensor is left on.
  const sim::PhoneCase cases[] = {
      // (high, low) halves (1, 2), (3, 4), (5, 6)
      {.scenario = "samples SAR_READ 65538,196612,327686",
       .argv = Calibrix("measure", "s"),
       .out = "2.000000,4.000000,6.000000,1.000000,3.000000,5.000000\n",
       .steps = Steps{"SAR_SET_POWER 1", "pause 0.200", "pause 0.200", "SAR_READ -> 65538,196612,327686"}},
      // 0x0064ff38, 0xffff0010, 0x0000f000
      {.scenario = "samples SAR_READ 6618936,-65520,61440",
       .argv = Calibrix("measure", "s"),
       .out = "-200.000000,16.000000,61440.000000,100.000000,-1.000000,0.000000\n",
       .steps = Steps{"SAR_SET_POWER 1", "pause 0.200", "pause 0.200", "SAR_READ -> 6618936,-65520,61440"}},
  };
  for (const sim::PhoneCase& c : cases) Check(c);
}

TEST(CalibrixMeasureSar, CountAndIntervalSetSamplesAndPauses) {
  // 6553650 is 0x00640032: high half 100, low half 50.
  const std::string line = "50.000000,50.000000,50.000000,100.000000,100.000000,100.000000\n";
  const std::string read = "SAR_READ -> 6553650,6553650,6553650";
  // With -i 50 each later sample starts with a 0.050 s pause, then the usual 0.2 s pause. The
  // power is switched on only once.
  Check({.argv = Calibrix("measure", "s", {"-c", "2", "-i", "50"}),
         .out = line + line,
         .steps = Steps{"SAR_SET_POWER 1", "pause 0.200", "pause 0.200", read, "pause 0.050", "pause 0.200", read}});
}

TEST(CalibrixMeasureSar, Failures) {
  // A failed read gives -2 and status 254, a failed power request -1 and 255, and a missing node
  // -22 and 234.
  const sim::PhoneCase cases[] = {
      {.scenario = "fail SAR_READ errno 5",
       .argv = Calibrix("measure", "s"),
       .out = "get_sar_data: read sar data fail (Input/output error)Fail read s sensor factor : -2\n",
       .status = 254},
      {.scenario = "fail SAR_SET_POWER errno 5",
       .argv = Calibrix("measure", "s"),
       .out = "power_contorl: sar mode control err (Input/output error)\n"
              "get_sar_data: set   sar mode fail (Input/output error)Fail read s sensor factor : -1\n",
       .status = 255},
      {.scenario = "absent /dev/sar",
       .argv = Calibrix("measure", "s"),
       .out = "get_sar_data: invalid file handle: -1\nFail read s sensor factor : -22\n",
       .status = 234},
  };
  for (const sim::PhoneCase& c : cases) Check(c);
}

TEST(CalibrixSarRoutines, OtherLettersAreRefusedWithoutARequest) {
  // Given the letter p, all three routines return -1 before making any request; get_sar_cali
  // prints no message of its own.
  Check({.argv = ProbeArgs({"sar", "p"}),
         .out = "get_sar_data: the sensor type is not sar!get_sar_data -1\n"
                "set_sar_cali: the sensor type is not sar!set_sar_cali -1\n"
                "get_sar_cali -1\n",
         .steps = Steps{}});
}

// --- gyroscope

TEST(CalibrixMeasureGyroscope, ShowsOneSampleInUnits) {
  // No power request for the gyroscope.
  Check({.scenario = "samples GYRO_READ 1000,-500,0",
         .argv = Calibrix("measure", "y"),
         .out = "   1.0000   -0.5000    0.0000 \n",
         .steps = Steps{"pause 0.200", "GYRO_READ -> 1000,-500,0"}});
}

TEST(CalibrixMeasureGyroscope, Failures) {
  // A failed read gives -2 and status 254; a missing node gives -1 and 255.
  const sim::PhoneCase cases[] = {
      {.scenario = "fail GYRO_READ errno 5",
       .argv = Calibrix("measure", "y"),
       .out = "get_gyro_data: read gyro data fail (Input/output error)Fail read y sensor data : -2\n",
       .status = 254},
      {.scenario = "absent /dev/gyroscope",
       .argv = Calibrix("measure", "y"),
       .out = "get_gyro_data: Couldn't open gyroscope (No such file or directory)"
              "Fail read y sensor data : -1\n",
       .status = 255},
  };
  for (const sim::PhoneCase& c : cases) Check(c);
}

// --- verdicts

// Each calibration that reaches its poll fails when the phone never takes it
// up; the verdict is not the exit status.
TEST(CalibrixCalibrationVerdict, NeverTakenUpPrintsFailedAndEndsWithZero) {
  // The crosstalk file is prepared first, so the three-centimetre step has a value to work from
  // and reaches its poll.
  for (const Args& argv : {Calibrix("calibration", "g"), Calibrix("calibration", "m"),
                           Calibrix("calibration", "p", {"-m", "3cm"})}) {
    SCOPED_TRACE(::testing::PrintToString(argv));
    std::unique_ptr<sim::Phone> phone =
        Check({.prepare = [](sim::Phone& p) { p.WriteFile("/mnt/vendor/nvcfg/sensor/psensor_ct_tmp.txt", "100\n"); },
               .scenario = "respond all never",
               .argv = argv,
               .out = "failed \n"});
    Steps steps = TraceSteps(*phone);
    // The last 101 steps are the poll and the step before them is not a poll pause, so the poll
    // ran exactly 101 rounds.
    ASSERT_GE(steps.size(), 102u);
    EXPECT_EQ(Steps(steps.end() - 101, steps.end()), kPollRan);
    EXPECT_NE(steps[steps.size() - 102], "pause 0.100");
  }
}

// --- shared rule of the calibration starts

// Descriptor 0 counts as a failed open; with no failed call behind it the
// routines must still not report success.
TEST(CalibrixCalibrationStarts, DescriptorZeroIsAFailureNeverASuccess) {
  // errno is cleared before each call, so every message ends in "(Success)". Each start still
  // returns -1, the read-back rejects handle 0 with -22, and no driver request is made.
  Check({.argv = ProbeArgs({"calibration_descriptor0"}),
         .out = "set_als_cali: Couldn't find or open file sensor (Success)set_als_cali -1\n"
                "set_als_0lux_cali: Couldn't find or open file sensor (Success)set_als_0lux_cali -1\n"
                "gsensor_start_static_calibration: Couldn't find or open file sensor (Success)"
                "gsensor_start_static_calibration -1\n"
                "set_sar_cali: Couldn't find or open sar  sensor (Success)set_sar_cali -1\n"
                "get_als_cali: invalid file handle: 0\nget_als_cali -22\n",
         .steps = Steps{}});
}

}  // namespace
}  // namespace calibrix_test
