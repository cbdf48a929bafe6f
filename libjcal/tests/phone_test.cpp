// libjcal on the simulated phone. A real JVM loads the library through the
// calibration class and calls its methods (CalibrateProbe prints each
// result); the tests read that output, the driver trace, driver state,
// files, NVRAM and the log. One case the JVM cannot be made to show (no
// array can be created) runs through the stand-in environment.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "sim/phone.h"
#include "sim/testing.h"
#include "sim/timeline.h"

namespace {

using Strings = std::vector<std::string>;
using sim::LogLine;

// LogLine priorities: the bridge's registration and failure entries use kError, the others use
// kDebug.
constexpr int kDebug = 3;
constexpr int kError = 6;
// The same two paths libmerlo's calibration_file uses for its proximity files.
constexpr char kThreeCentimetreFile[] = "/mnt/vendor/nvcfg/sensor/psensor_3cm_tmp.txt";
constexpr char kDeltaFile[] = "/mnt/vendor/nvcfg/sensor/psensor_3cm_ct_delta.txt";
// The NVRAM record that the proximity calibration is read back from.
constexpr int kProxCaliLid = 18;

// The phone's java with the probe and a calibration class. Under the
// sanitizer build the sanitizer runtime is preloaded ahead of the phone's
// preloads, the VM keeps its own fault handling, and its event log is off:
// the VM reads a library's name after freeing it when it unloads a refused
// library, to put it in that log.
Strings JavaCommand(const std::string& class_jar, const Strings& calls) {
  // -XX:-UsePerfData stops the JVM from writing its performance-data file.
  Strings java = {sim::PhoneJava(), "-XX:-UsePerfData"};
#ifdef JCAL_ASAN_RUNTIME
  java.insert(java.end(), {"-XX:+UnlockDiagnosticVMOptions", "-XX:-LogEvents"});
#endif
  // The library path is where the probe's load finds libjcal. The probe jar comes ahead of the
  // class jar, and each call name follows as an argument to CalibrateProbe.
  java.insert(java.end(), {"-Djava.library.path=" JCAL_LIBRARY_DIR, "-cp",
                           std::string(JCAL_PROBE_JAR) + ":" + class_jar, "CalibrateProbe"});
  java.insert(java.end(), calls.begin(), calls.end());
#ifdef JCAL_ASAN_RUNTIME
  // Inside sh -c, $0 is the sanitizer runtime, placed first in LD_PRELOAD, and "$@" is the java
  // command. exec makes java's exit status the run's status. detect_leaks=0 also turns off the
  // leak report at exit.
  Strings wrapped = {"sh", "-c",
                     "LD_PRELOAD=\"$0:$LD_PRELOAD\" "
                     "ASAN_OPTIONS=\"$ASAN_OPTIONS:detect_leaks=0:handle_segv=0\" exec \"$@\"",
                     JCAL_ASAN_RUNTIME};
  wrapped.insert(wrapped.end(), java.begin(), java.end());
  return wrapped;
#else
  return java;
#endif
}

// The default jar holds the real calibration class; the refusal test passes the mismatched one.
sim::RunResult RunJava(sim::Phone& phone, const Strings& calls,
                       const std::string& class_jar = JCAL_CALIBRATE_JAR) {
  return phone.Run(JavaCommand(class_jar, calls));
}

// The Java-side names in registration order; Call keeps only the output lines whose first word is
// one of them.
const Strings kMethodNames = {"Prox3cmCalibrate", "ProxUncoverCalibrate", "SarCali", "AccCali",
                              "GYsorCali", "MsorCali", "LightCali", "GetLightConfig",
                              "GetCrosstalk", "GetACCCrosstalk", "GetGyroscopeConfig"};

// Runs the calls in one JVM; their results, one "<method> <result>" each.
// Lines the native libraries print themselves (the SAR operations do) are
// left out.
Strings Call(sim::Phone& phone, const Strings& calls) {
  sim::RunResult run = RunJava(phone, calls);
  EXPECT_EQ(run.status, 0) << run.err;
  // The probe prints "load ok" first once the library has loaded. Without it an empty list is
  // returned, so any expected result list fails as well.
  if (run.out.rfind("load ok\n", 0) != 0) {
    ADD_FAILURE() << "library not loaded: " << run.out << run.err;
    return {};
  }
  Strings results;
  size_t start = 0;
  // Splits on line ends; a last fragment without a line end is dropped. For example, "GetCrosstalk
  // 300" is kept, while a line a SAR operation prints is not.
  for (size_t end; (end = run.out.find('\n', start)) != std::string::npos; start = end + 1) {
    std::string line = run.out.substr(start, end - start);
    std::string first_word = line.substr(0, line.find(' '));
    if (std::find(kMethodNames.begin(), kMethodNames.end(), first_word) != kMethodNames.end())
      results.push_back(line);
  }
  return results;
}

// The bridge's own log entries, "<priority> <message>".
Strings BridgeLog(const sim::Phone& phone) { return sim::LogLines(phone, "SENSOR-JNI"); }

// The bridge's entries after loading.
Strings CallLog(const sim::Phone& phone) {
  Strings lines = BridgeLog(phone);
  // The three entries every successful load writes; an unchanged log means the library was not
  // loaded.
  const Strings load = {LogLine(kDebug, "Enter JNI_OnLoad()...\n"),
                        LogLine(kError, "Register: register_com_ferrolux_sensor()...\n"),
                        LogLine(kDebug, "Leave JNI_OnLoad()...\n")};
  // When they are missing, the whole log is returned so the later comparisons show it.
  if (lines.size() < load.size() || !std::equal(load.begin(), load.end(), lines.begin())) {
    ADD_FAILURE() << "no load lines in the log";
    return lines;
  }
  return Strings(lines.begin() + static_cast<std::ptrdiff_t>(load.size()), lines.end());
}

// Driver requests on one node, "NAME" or "NAME in".
Strings Requests(const sim::Phone& phone, const std::string& node) { return sim::Timeline(phone.Trace(node)); }

// True when item appears anywhere in list.
bool Has(const Strings& list, const std::string& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

// Each sample gets a leading space: Repeat("300", 3) is " 300 300 300", ready to follow a request
// name in a scenario.
std::string Repeat(const std::string& sample, int times) {
  std::string samples;
  for (int i = 0; i < times; ++i) samples += " " + sample;
  return samples;
}

// ---- loading ----

TEST(JcalLoading, RegistersOnTheCalibrationClassAndLogsThreeLines) {
  sim::Phone phone;
  // No calls, so the probe prints only its load line.
  sim::RunResult run = RunJava(phone, {});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "load ok\n");
  EXPECT_EQ(BridgeLog(phone), (Strings{LogLine(kDebug, "Enter JNI_OnLoad()...\n"),
                                       LogLine(kError, "Register: register_com_ferrolux_sensor()...\n"),
                                       LogLine(kDebug, "Leave JNI_OnLoad()...\n")}));
  // The trace of every node, with pauses left out, must be empty.
  EXPECT_EQ(sim::Timeline(phone.Trace(), {.pauses = false}), Strings{}) << "loading reached a driver";
}

TEST(JcalLoading, AClassWithoutTheMethodsRefusesTheLibrary) {
  sim::Phone phone;
  // The mismatched class lacks the registered methods; the probe exits with 3 and prints "load
  // refused".
  sim::RunResult run = RunJava(phone, {"GetCrosstalk"}, JCAL_MISMATCH_JAR);
  EXPECT_EQ(run.status, 3) << run.err;
  EXPECT_EQ(run.out, "load refused\n");
  // The failure entry takes the place of the "Leave" entry.
  EXPECT_EQ(BridgeLog(phone), (Strings{LogLine(kDebug, "Enter JNI_OnLoad()...\n"),
                                       LogLine(kError, "Register: register_com_ferrolux_sensor()...\n"),
                                       LogLine(kError, "ERROR: Sensor native registration failed\n")}));
}

// ---- each method alone, down to its driver ----

struct MethodCase {
  const char* method;
  const char* scenario;
  const char* result;          // as the probe prints it
  // An empty node matches none of the five checked nodes, so each of them must stay free of
  // requests.
  const char* node;            // where the call must arrive ("" for none)
  // Must appear among that node's requests, not as the only one.
  const char* request;         // a request it must issue there
  std::string entry_line;
  std::string result_line;     // "" for the float-array methods (checked elsewhere)
};

TEST(JcalMethods, EachReachesItsOwnCallAndHandsTheResultBack) {
  // ProxUncoverCalibrate's threshold request carries 300 from the three-centimetre file and 219
  // from its own samples. The motion read-backs return the driver values divided by 1000, for
  // example 1500 gives 1.5 and -250 gives -0.25.
  const MethodCase cases[] = {
      {"Prox3cmCalibrate", "samples PROX_READ_RAW 300", "0", "/dev/als_ps", "PROX_READ_RAW",
       LogLine(kDebug, "Enter cali qzt!\n"), LogLine(kDebug, "Prox3cmCalibrate return %d\n", 0)},
      {"ProxUncoverCalibrate", "samples PROX_READ_RAW 219", "0", "/dev/als_ps", "PROX_SET_THRESHOLD 0,0,300,219",
       LogLine(kDebug, "Enter cali qzt!\n"), LogLine(kDebug, "ProxUncoverCalibrate return %d\n", 0)},
      {"SarCali", "", "0", "/dev/sar", "SAR_CALIBRATE", LogLine(kDebug, "Enter do_sar_cali!\n"),
       LogLine(kDebug, "do_sar_cali return %d\n", 0)},
      {"AccCali", "set gsensor.start_reply text", "0", "/dev/gsensor", "ACC_START_STATIC_CALI",
       LogLine(kDebug, "Enter gsensor_start_static_calibration!\n"),
       LogLine(kDebug, "gsensor_start_static_calibration return %d\n", 0)},
      {"GYsorCali", "", "0", "/dev/gyroscope", "GYRO_START_STATIC_CALI",
       LogLine(kDebug, "Enter gyroscope_start_static_calibration!\n"),
       LogLine(kDebug, "gyroscope_start_static_calibration return %d\n", 0)},
      {"MsorCali", "", "0", "/dev/msensor", "MAG_READ_TEXT", LogLine(kDebug, "Enter msensor_cali!\n"),
       LogLine(kDebug, "msensor_cali return %d\n", 0)},
      {"LightCali", "samples LIGHT_READ_RAW 400", "0", "/dev/als_ps", "LIGHT_SET_CALI 500",
       LogLine(kDebug, "Enter light_cali!\n"), LogLine(kDebug, "light_cali return %d\n", 0)},
      {"GetLightConfig", "", "0", "", "", LogLine(kDebug, "Enter get_light_ct!\n"),
       LogLine(kDebug, "get_light_ct return %d\n", 0)},
      {"GetCrosstalk", "", "0", "", "", LogLine(kDebug, "Enter get_config! \n"),
       LogLine(kDebug, "get_ct_value return %d\n", 0)},
      {"GetACCCrosstalk", "set gsensor.cali_x 1500\nset gsensor.cali_y -250\nset gsensor.cali_z 3000",
       "[1.5, -0.25, 3.0]", "/dev/gsensor", "ACC_GET_CALI", LogLine(kDebug, "Enter gsensor_get_static_calibration()\n"),
       LogLine(kDebug, "gsensor_get_static_calibration()  %f, %f, %f\n", 1.5, -0.25, 3.0)},
      {"GetGyroscopeConfig", "set gyroscope.cali_x -1250\nset gyroscope.cali_y 500\nset gyroscope.cali_z 0",
       "[-1.25, 0.5, 0.0]", "/dev/gyroscope", "GYRO_GET_CALI",
       LogLine(kDebug, "Enter gyroscope_get_static_calibration()\n"),
       LogLine(kDebug, "gyroscope_get_static_calibration()  %f, %f, %f\n", -1.25, 0.5, 0.0)},
  };
  // Each case gets a fresh phone, so no driver state or file carries over between cases.
  for (const MethodCase& c : cases) {
    SCOPED_TRACE(c.method);
    sim::Phone phone;
    phone.drivers().Script(c.scenario);
    // Written for every case so that ProxUncoverCalibrate finds its input.
    phone.WriteFile(kThreeCentimetreFile, "300\n");
    // Exactly one result line: the method's name and the printed result.
    EXPECT_EQ(Call(phone, {c.method}), Strings{std::string(c.method) + " " + c.result});
    // Only the node the method belongs to sees requests.
    for (const char* node : {"/dev/als_ps", "/dev/gsensor", "/dev/msensor", "/dev/gyroscope",
                             "/dev/sar"}) {
      Strings requests = Requests(phone, node);
      if (std::string(node) == c.node) {
        EXPECT_TRUE(Has(requests, c.request)) << node;
      } else {
        // The message is only built when the check fails, so front() is only called on a list that
        // is not empty.
        EXPECT_TRUE(requests.empty()) << node << ": " << requests.front();
      }
    }
    Strings log = CallLog(phone);
    // ASSERT returns from the whole test, so a wrong entry count also skips the remaining cases.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0], c.entry_line);
    EXPECT_EQ(log[1], c.result_line);
  }
}

// Failure codes of the callees reach Java unchanged.
TEST(JcalMethods, PassFailureCodesThroughUnchanged) {
  struct FailureCase {
    const char* method;
    const char* scenario;
    int result;
    std::string result_line;
  };
  // Scenarios make a request fail with an errno, remove a node, or give a request its own result.
  // The -22 of LightCali is the driver's result passed through. Prox3cmCalibrate's -2 is a failed
  // read during a sample run. No three-centimetre file is written here.
  const FailureCase cases[] = {
      {"Prox3cmCalibrate", "fail PROX_READ_RAW errno 5", -2, LogLine(kDebug, "Prox3cmCalibrate return %d\n", -2)},
      {"ProxUncoverCalibrate", "absent /dev/als_ps", -1, LogLine(kDebug, "ProxUncoverCalibrate return %d\n", -1)},
      {"SarCali", "fail SAR_CALIBRATE errno 5", -1, LogLine(kDebug, "do_sar_cali return %d\n", -1)},
      {"AccCali", "fail ACC_START_STATIC_CALI errno 5", -1,
       LogLine(kDebug, "gsensor_start_static_calibration return %d\n", -1)},
      {"GYsorCali", "absent /dev/gyroscope", -1, LogLine(kDebug, "gyroscope_start_static_calibration return %d\n", -1)},
      {"MsorCali", "fail MAG_READ_TEXT errno 5", -1, LogLine(kDebug, "msensor_cali return %d\n", -1)},
      {"LightCali", "samples LIGHT_READ_RAW 400\nfail LIGHT_SET_CALI errno 22 result -22", -22,
       LogLine(kDebug, "light_cali return %d\n", -22)},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.method);
    sim::Phone phone;
    phone.drivers().Script(c.scenario);
    EXPECT_EQ(Call(phone, {c.method}), Strings{std::string(c.method) + " " + std::to_string(c.result)});
    // Only the result entry is required; other entries may come between.
    EXPECT_TRUE(Has(CallLog(phone), c.result_line));
  }
}

// ---- sequences the application runs ----

TEST(JcalProximity, UncoverStepAfterTheThreeCentimetreFileStoresAndPushesTheCalibration) {
  sim::Phone phone;
  // A run takes eleven readings (five warm-up and six kept). The first run uses up all eleven
  // 300s, so the uncover run reads only 219.
  phone.drivers().Script("samples PROX_READ_RAW" + Repeat("300", 11) + " 219");
  // The application's three-centimetre step leaves this file.
  phone.WriteFile(kThreeCentimetreFile, "300\n");
  EXPECT_EQ(Call(phone, {"Prox3cmCalibrate", "GetCrosstalk", "ProxUncoverCalibrate", "GetCrosstalk"}),
            (Strings{"Prox3cmCalibrate 0", "GetCrosstalk 300", "ProxUncoverCalibrate 0",
                     "GetCrosstalk 219"}));
  // NVRAM ends as {219, 300, 219}, and the delta file holds 300 − 219 = 81. The three-centimetre
  // file is removed once it has been used.
  EXPECT_EQ(sim::Words(phone.ReadNvram(kProxCaliLid)), (std::vector<int32_t>{219, 300, 219}));
  EXPECT_EQ(phone.ReadFile(kDeltaFile), "81\n");
  EXPECT_FALSE(phone.FileExists(kThreeCentimetreFile));
  // Both thresholds reach the driver, 300 from the file and 219 from the uncover average.
  EXPECT_EQ(phone.drivers().State("als_ps.threshold_3cm"), "300");
  EXPECT_EQ(phone.drivers().State("als_ps.threshold_high"), "219");
}

TEST(JcalProximity, UncoverStepWithoutTheFileFails) {
  sim::Phone phone;
  // Without the three-centimetre file the step fails before writing the delta file or setting any
  // threshold.
  EXPECT_EQ(Call(phone, {"ProxUncoverCalibrate"}), Strings{"ProxUncoverCalibrate -1"});
  EXPECT_FALSE(phone.FileExists(kDeltaFile));
  EXPECT_EQ(phone.drivers().State("als_ps.threshold_set"), "");
}

TEST(JcalLight, CrosstalkAfterLightCaliIsTheLightAverage) {
  sim::Phone phone;
  // A proximity run first, so the light run must replace its average.
  phone.drivers().Script("samples PROX_READ_RAW 120\nsamples LIGHT_READ_RAW 400");
  // GetCrosstalk gives the average of the latest statistics, so it moves from the proximity 120 to
  // the light 400.
  EXPECT_EQ(Call(phone, {"Prox3cmCalibrate", "GetCrosstalk", "LightCali", "GetCrosstalk"}),
            (Strings{"Prox3cmCalibrate 0", "GetCrosstalk 120", "LightCali 0", "GetCrosstalk 400"}));
}

TEST(JcalLight, OutOfRangeCalibrationKeepsThePreviousFactor) {
  {
    SCOPED_TRACE("before any calibration");
    sim::Phone phone;
    // An average of 600 leaves the factor unset: GetLightConfig gives 0, and no LIGHT_SET_CALI 0
    // request is sent.
    phone.drivers().Script("samples LIGHT_READ_RAW 600");
    EXPECT_EQ(Call(phone, {"LightCali", "GetLightConfig"}),
              (Strings{"LightCali 0", "GetLightConfig 0"}));
    EXPECT_FALSE(Has(Requests(phone, "/dev/als_ps"), "LIGHT_SET_CALI 0"));
  }
  {
    SCOPED_TRACE("after a calibration with average 400");
    sim::Phone phone;
    // The first run averages 400, which gives factor 500. The second run's average of 600 keeps
    // 500 but still replaces the crosstalk, which becomes 600.
    phone.drivers().Script("samples LIGHT_READ_RAW" + Repeat("400", 11) + " 600");
    EXPECT_EQ(Call(phone, {"LightCali", "GetLightConfig", "LightCali", "GetLightConfig",
                           "GetCrosstalk"}),
              (Strings{"LightCali 0", "GetLightConfig 500", "LightCali 0", "GetLightConfig 500",
                       "GetCrosstalk 600"}));
    EXPECT_EQ(phone.drivers().State("als_ps.light_cali"), "500");
  }
}

TEST(JcalMotionSensors, ReadBackGivesZerosWhenTheLibraryFailsAndTheValuesWhenItSucceeds) {
  sim::Phone phone;
  // The fail line hits only the first GYRO_GET_CALI, so the second read-back succeeds.
  phone.drivers().Script(
      "fail GYRO_GET_CALI errno 5\n"
      "set gyroscope.cali_x 250\nset gyroscope.cali_y -4000\nset gyroscope.cali_z 12");
  // 250, -4000 and 12 come back as 0.25, -4.0 and 0.012.
  EXPECT_EQ(Call(phone, {"GetGyroscopeConfig", "GetGyroscopeConfig"}),
            (Strings{"GetGyroscopeConfig [0.0, 0.0, 0.0]", "GetGyroscopeConfig [0.25, -4.0, 0.012]"}));
  EXPECT_EQ(CallLog(phone), (Strings{LogLine(kDebug, "Enter gyroscope_get_static_calibration()\n"),
                                     LogLine(kDebug, "gyroscope_get_static_calibration faild"),
                                     LogLine(kDebug, "Enter gyroscope_get_static_calibration()\n"),
                                     LogLine(kDebug, "gyroscope_get_static_calibration()  %f, %f, %f\n", 0.25, -4.0,
                                             static_cast<double>(0.012f))}));
}

TEST(JcalMotionSensors, AccelerometerReadBackFailureGivesZeros) {
  sim::Phone phone;
  // A failed read-back gives zeros even though a value was scripted.
  phone.drivers().Script("set gsensor.cali_x 7000\nfail ACC_GET_CALI errno 5");
  EXPECT_EQ(Call(phone, {"GetACCCrosstalk"}), Strings{"GetACCCrosstalk [0.0, 0.0, 0.0]"});
  EXPECT_TRUE(Has(CallLog(phone), LogLine(kDebug, "gsensor_get_static_calibration faild")));
}

TEST(JcalMotionSensors, StaticCalibrationThenReadBackGivesTheDriversValues) {
  sim::Phone phone;
  phone.drivers().Script("set gsensor.start_reply text");
  // With no calibration values scripted, the read-backs give what the drivers hold after the
  // static calibrations.
  EXPECT_EQ(Call(phone, {"AccCali", "GetACCCrosstalk", "GYsorCali", "GetGyroscopeConfig"}),
            (Strings{"AccCali 0", "GetACCCrosstalk [0.012, -0.008, 0.03]", "GYsorCali 0",
                     "GetGyroscopeConfig [0.005, -0.003, 0.002]"}));
}

TEST(JcalSar, CalibrationLeavesTheSensorOnAlsoWhenItFails) {
  // The empty scenario succeeds; the other one makes the calibration request fail, which the
  // result check maps to -1.
  for (const char* scenario : {"", "fail SAR_CALIBRATE errno 5"}) {
    SCOPED_TRACE(scenario);
    sim::Phone phone;
    phone.drivers().Script(scenario);
    EXPECT_EQ(Call(phone, {"SarCali"}), Strings{std::string("SarCali ") + (*scenario ? "-1" : "0")});
    // In both cases the sensor stays powered, and no power-off request is sent.
    EXPECT_EQ(phone.drivers().State("sar.power"), "1");
    EXPECT_FALSE(Has(Requests(phone, "/dev/sar"), "SAR_SET_POWER 0"));
  }
}

// ---- the stand-in environment ----

TEST(JcalFloatArrays, NoArrayMeansNullAndNoCallIntoTheLibrary) {
  for (const char* sensor : {"acc", "gyro"}) {
    SCOPED_TRACE(sensor);
    sim::Phone phone;
    // The host program runs on the phone, with the environment unable to create any array.
    sim::RunResult run = phone.Run({"jcal_bridge_host", sensor, "no-array"});
    EXPECT_EQ(run.status, 0) << run.err;
    // Null comes back, with no array created and no region set.
    EXPECT_EQ(run.out, std::string(sensor) + " null created=0 set=0\n");
    // Neither motion node is reached, so the library was not called.
    EXPECT_TRUE(phone.Trace("/dev/gsensor").empty());
    EXPECT_TRUE(phone.Trace("/dev/gyroscope").empty());
    const char* entry = std::string(sensor) == "acc" ? "Enter gsensor_get_static_calibration()\n"
                                                     : "Enter gyroscope_get_static_calibration()\n";
    // The entry line comes first, then the array failure at error priority.
    EXPECT_EQ(BridgeLog(phone),
              (Strings{LogLine(kDebug, "%s", entry), LogLine(kError, "ERROR: NewFloatArray failed\n")}));
  }
}

TEST(JcalFloatArrays, ValuesAreCopiedOnlyOnSuccess) {
  sim::Phone phone;
  // The fail line only touches the gyroscope; the accelerometer read-back succeeds.
  phone.drivers().Script("set gsensor.cali_x 1000\nset gsensor.cali_y 2000\nset gsensor.cali_z -500\n"
                         "fail GYRO_GET_CALI errno 5");
  // 1000, 2000 and -500 come back as 1, 2 and -0.5, printed with %g.
  EXPECT_EQ(phone.Run({"jcal_bridge_host", "acc", "array"}).out, "acc 1 2 -0.5 created=1 set=1\n");
  // The array is created but never filled, so it keeps the zeros set when it was created.
  EXPECT_EQ(phone.Run({"jcal_bridge_host", "gyro", "array"}).out, "gyro 0 0 0 created=1 set=0\n");
}

}  // namespace
