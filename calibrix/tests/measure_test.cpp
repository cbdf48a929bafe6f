// Measurement series of calibrix on the phone: accelerometer, magnetometer,
// light and proximity, with their pauses and failures.
#include <gtest/gtest.h>
#include <locale.h>

#include "phone_helpers.h"

namespace calibrix_test {
namespace {

TEST(CalibrixMeasureAccelerometer, ShowsThousandthsOfEachAxis) {
  sim::Phone phone;
  phone.drivers().Script("samples ACC_READ_TEXT \"3e8 fffffc18 0\"");
  sim::RunResult run = phone.Run({"calibrix", "-w", "measure", "-t", "g"});
  EXPECT_EQ(run.out, "1.000,-1.000,0.000\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(TraceSteps(phone), (Steps{"ACC_SET_POWER 1", "pause 0.2",
                                      "ACC_READ_TEXT -> 3e8 fffffc18 0", "ACC_SET_POWER 0"}));
}

// Stations parse "1.000": a comma-decimal locale in the environment must not
// turn it into "1,000".
TEST(CalibrixMeasureAccelerometer, CommaDecimalLocaleKeepsThePoint) {
  ASSERT_NE(setlocale(LC_NUMERIC, "de_DE.UTF-8"), nullptr)
      << "the de_DE.UTF-8 locale is missing (scripts/install-deps.sh makes it)";
  setlocale(LC_NUMERIC, "C");
  sim::Phone phone;
  phone.drivers().Script("samples ACC_READ_TEXT \"3e8 fffffc18 0\"");
  sim::RunOptions options;
  options.env = {"LC_ALL=de_DE.UTF-8", "LANG=de_DE.UTF-8"};
  sim::RunResult run = phone.Run({"calibrix", "-w", "measure", "-t", "g"}, options);
  EXPECT_EQ(run.out, "1.000,-1.000,0.000\n");
}

TEST(CalibrixMeasureAccelerometer, CountAndIntervalSetSamplesAndPauses) {
  struct Case {
    std::vector<std::string> options;
    Steps between;  // pauses after each sample but the last
  } cases[] = {
      {{"-c", "3"}, {"pause 0.2"}},
      {{"-c", "3", "-i", "50"}, {"pause 0.05"}},
      {{"-c", "3", "-i", "999"}, {"pause 0.999"}},
  };
  for (const Case& c : cases) {
    sim::Phone phone;
    std::vector<std::string> args = {"calibrix", "-w", "measure", "-t", "g"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    sim::RunResult run = phone.Run(args);
    std::string label = ::testing::PrintToString(c.options);
    EXPECT_EQ(run.out, Lines(3, "0.000,0.000,9.807\n")) << label;
    EXPECT_EQ(run.status, 0) << label;
    Steps sample = {"pause 0.2", "ACC_READ_TEXT -> 0 0 264f"};
    EXPECT_EQ(TraceSteps(phone),
              Join({{"ACC_SET_POWER 1"}, Repeat(2, Join({sample, c.between})), sample,
                    {"ACC_SET_POWER 0"}}))
        << label;
  }
}

TEST(CalibrixMeasureAccelerometer, IntervalTheSystemRefusesIsSkipped) {
  for (const char* interval : {"1000", "-5"}) {
    sim::Phone phone;
    sim::RunResult run =
        phone.Run({"calibrix", "-w", "measure", "-t", "g", "-c", "2", "-i", interval});
    EXPECT_EQ(run.out, Lines(2, "0.000,0.000,9.807\n")) << interval;
    EXPECT_EQ(run.err, "nanosleep: Invalid argument\n") << interval;
    EXPECT_EQ(run.status, 0) << interval;
    EXPECT_EQ(TraceSteps(phone),
              (Steps{"ACC_SET_POWER 1", "pause 0.2", "ACC_READ_TEXT -> 0 0 264f", "pause 0.2",
                     "ACC_READ_TEXT -> 0 0 264f", "ACC_SET_POWER 0"}))
        << interval;
  }
}

TEST(CalibrixMeasureAccelerometer, FailedOrMalformedReadsKeepTheSeriesGoing) {
  sim::Phone phone;
  phone.drivers().Script("fail ACC_READ_TEXT errno 5\nsamples ACC_READ_TEXT \"3e8 10\" 1000,0,0");
  sim::RunResult run = phone.Run({"calibrix", "-w", "measure", "-t", "g", "-c", "3"});
  EXPECT_EQ(run.status, 0);
  // The failed read and the two-number text show no sample; the third does.
  const std::string failed = "gsensor_data_read: read data fail: Input/output error(5)\n";
  const std::string malformed = "gsensor_data_read: read format fail: ";
  ASSERT_EQ(run.out.compare(0, failed.size(), failed), 0) << run.out;
  std::string rest = run.out.substr(failed.size());
  ASSERT_EQ(rest.compare(0, malformed.size(), malformed), 0) << run.out;
  EXPECT_EQ(rest.substr(rest.find(")\n") + 2), "1.000,0.000,0.000\n") << run.out;
}

TEST(CalibrixMeasureAccelerometer, OpenOrPowerFailureEndsWith255) {
  struct Case {
    std::string scenario;
    std::string out;
    Steps steps;
  } cases[] = {
      {"absent /dev/gsensor",
       "gsensor_open: Couldn't open gsensor (No such file or directory)"
       "Get_gsensor_data: open gsensor fail (No such file or directory)"
       "Fail read g sensor data : -1\n",
       {}},
      {"fail ACC_SET_POWER errno 5",
       "gsensor_power_contorl: power switch err (Input/output error)\n"
       "Get_gsensor_data: set mode fail (Input/output error)"
       "Fail read g sensor data : -1\n",
       {"ACC_SET_POWER = -1 errno 5"}},
      {"fail ACC_SET_POWER errno 5 after 1",
       "0.000,0.000,9.807\n"
       "gsensor_power_contorl: power switch err (Input/output error)\n"
       "Get_gsensor_data: set mode fail (Input/output error)"
       "Fail read g sensor data : -1\n",
       {"ACC_SET_POWER 1", "pause 0.2", "ACC_READ_TEXT -> 0 0 264f",
        "ACC_SET_POWER = -1 errno 5"}},
  };
  for (const Case& c : cases) {
    sim::Phone phone;
    phone.drivers().Script(c.scenario);
    sim::RunResult run = phone.Run({"calibrix", "-w", "measure", "-t", "g"});
    EXPECT_EQ(run.out, c.out) << c.scenario;
    EXPECT_EQ(run.status, 255) << c.scenario;
    EXPECT_EQ(TraceSteps(phone), c.steps) << c.scenario;
  }
}

TEST(CalibrixMeasureMagnetometer, ShowsRawUnitsWithTwoDecimals) {
  sim::Phone phone;
  phone.drivers().Script("samples MAG_READ_TEXT 100,-100,500 -1,2,3");
  sim::RunResult run = phone.Run({"calibrix", "-w", "measure", "-t", "m", "-c", "2"});
  EXPECT_EQ(run.out, "100.00,-100.00,500.00\n-1.00, 2.00, 3.00\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(TraceSteps(phone),
            (Steps{"MAG_SET_POWER 1", "pause 0.2", "MAG_READ_TEXT -> 64 ffffff9c 1f4", "pause 0.2",
                   "pause 0.2", "MAG_READ_TEXT -> ffffffff 2 3", "MAG_SET_POWER 0"}));
}

TEST(CalibrixMeasureMagnetometer, OpenFailureEndsWith255) {
  sim::Phone phone;
  phone.drivers().Script("absent /dev/msensor");
  sim::RunResult run = phone.Run({"calibrix", "-w", "measure", "-t", "m"});
  EXPECT_EQ(run.out,
            "msensor_open: Couldn't open msensor (No such file or directory)"
            "Get_msensor_data: open msensor fail (No such file or directory)"
            "Fail read m sensor data : -1\n");
  EXPECT_EQ(run.status, 255);
}

// -c 0 samples until the process is stopped; the sensor is never switched
// off.
TEST(CalibrixMeasureEndless, CountZeroSamplesUntilStopped) {
  struct Case {
    const char* type;
    const char* line;
    const char* power_off;
  } cases[] = {{"m", "100.00,-100.00,500.00\n", "MAG_SET_POWER 0"},
               {"p", "100\n", "PROX_SET_POWER 0"}};
  for (const Case& c : cases) {
    sim::Phone phone;
    sim::RunResult run = phone.Run(
        {"timeout", "2", Program("calibrix"), "-w", "measure", "-t", c.type, "-c", "0"});
    EXPECT_EQ(run.status, 124) << c.type;  // stopped by the timeout
    size_t lines = 0;
    for (size_t at = 0; (at = run.out.find(c.line, at)) != std::string::npos; at += 1) ++lines;
    EXPECT_GT(lines, 20u) << c.type;
    EXPECT_EQ(run.out, Lines(static_cast<int>(lines), c.line)) << c.type;
    for (const std::string& step : TraceSteps(phone)) EXPECT_NE(step, c.power_off) << c.type;
  }
}

Steps AlsPsSeries(const std::string& power, const std::string& warmup_read,
                  const Steps& kept) {
  return Join({{power + " 1", "pause 0.2"}, Repeat(5, {"pause 0.1", warmup_read}), kept,
               {power + " 0"}});
}

TEST(CalibrixMeasureAlsPs, WordsChooseWhatIsRead) {
  struct Case {
    std::vector<std::string> args;
    std::string scenario;
    std::string out;
    Steps steps;
  } cases[] = {
      {{"-t", "l", "-c", "2"},
       "",
       "200\n200\n",
       AlsPsSeries("LIGHT_SET_POWER", "LIGHT_READ_RAW -> 200",
                   Repeat(2, {"LIGHT_READ_RAW -> 200", "pause 0.1"}))},
      {{"-t", "l", "-x", "luxmeter"},
       "samples LIGHT_READ_LUX -1",
       "4294967295\n",
       AlsPsSeries("LIGHT_SET_POWER", "LIGHT_READ_RAW -> 200",
                   {"LIGHT_READ_LUX -> -1", "pause 0.1"})},
      {{"-t", "l", "-x", "lu"},
       "",
       "200\n",
       AlsPsSeries("LIGHT_SET_POWER", "LIGHT_READ_RAW -> 200",
                   {"LIGHT_READ_RAW -> 200", "pause 0.1"})},
      {{"-t", "p"},
       "",
       "100\n",
       AlsPsSeries("PROX_SET_POWER", "PROX_READ_RAW -> 100",
                   {"PROX_READ_RAW -> 100", "pause 0.1"})},
      {{"-t", "p", "-r", "ps", "-c", "3"},
       "samples PROX_READ_STATE_OFFSET 65827 131072 7",
       "5\n2\n0\n",
       AlsPsSeries("PROX_SET_POWER", "PROX_READ_RAW -> 100",
                   {"PROX_READ_STATE_OFFSET -> 65827", "pause 0.1",
                    "PROX_READ_STATE_OFFSET -> 131072", "pause 0.1",
                    "PROX_READ_STATE_OFFSET -> 7", "pause 0.1"})},
      {{"-t", "p", "-c", "-1"},
       "",
       "",
       AlsPsSeries("PROX_SET_POWER", "PROX_READ_RAW -> 100", {})},
  };
  for (const Case& c : cases) {
    sim::Phone phone;
    if (!c.scenario.empty()) phone.drivers().Script(c.scenario);
    std::vector<std::string> args = {"calibrix", "-w", "measure"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    sim::RunResult run = phone.Run(args);
    std::string label = ::testing::PrintToString(c.args);
    EXPECT_EQ(run.out, c.out) << label;
    EXPECT_EQ(run.status, 0) << label;
    EXPECT_EQ(TraceSteps(phone), c.steps) << label;
  }
}

TEST(CalibrixMeasureAlsPs, FailuresShowOnlyInTheTextStatusStaysZero) {
  struct Case {
    std::vector<std::string> args;
    std::string scenario;
    std::string out;
    Steps steps;
  } cases[] = {
      {{"-t", "p"},
       "absent /dev/als_ps",
       "alsps_open: Couldn't open als_ps (No such file or directory)"
       "measure_data: open als_ps fail (No such file or directory)"
       "fail to measure alsps data!",
       {}},
      {{"-t", "p"},
       "fail PROX_SET_POWER errno 16",
       "power_contorl: psensor mode control err (Device or resource busy)\n"
       "measure_data: set mode fail (Device or resource busy)",
       {"PROX_SET_POWER = -1 errno 16"}},
      {{"-t", "l"},
       "fail LIGHT_SET_POWER errno 5",
       "power_contorl: als mode control err (Input/output error)\n"
       "measure_data: set mode fail (Input/output error)",
       {"LIGHT_SET_POWER = -1 errno 5"}},
      // A failed warm-up read leaves the sensor on.
      {{"-t", "p"},
       "fail PROX_READ_RAW errno 5",
       "alsps_data_read: read err: FD -1 (Input/output error)\n"
       "measure_data: read als_ps fail (Input/output error)"
       "fail to measure alsps data!",
       {"PROX_SET_POWER 1", "pause 0.2", "pause 0.1", "PROX_READ_RAW = -1 errno 5"}},
      // A failed read in the series ends it and switches the sensor off.
      {{"-t", "l", "-x", "lux", "-c", "3"},
       "fail LIGHT_READ_LUX errno 5",
       "measure_data: read als_ps fail (Input/output error)",
       AlsPsSeries("LIGHT_SET_POWER", "LIGHT_READ_RAW -> 200",
                   {"LIGHT_READ_LUX = -1 errno 5"})},
      // A refused switch-off leaves the node open and is the only failure
      // measure_data returns after its warm-up.
      {{"-t", "p"},
       "fail PROX_SET_POWER errno 5 after 1",
       "100\npower_contorl: psensor mode control err (Input/output error)\n"
       "measure_data: set mode fail (Input/output error)"
       "fail to measure alsps data!",
       Join({{"PROX_SET_POWER 1", "pause 0.2"}, Repeat(5, {"pause 0.1", "PROX_READ_RAW -> 100"}),
             {"PROX_READ_RAW -> 100", "pause 0.1", "PROX_SET_POWER = -1 errno 5"}})},
  };
  for (const Case& c : cases) {
    sim::Phone phone;
    phone.drivers().Script(c.scenario);
    std::vector<std::string> args = {"calibrix", "-w", "measure"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    sim::RunResult run = phone.Run(args);
    EXPECT_EQ(MaskDescriptor(run.out), c.out) << c.scenario;
    EXPECT_EQ(run.status, 0) << c.scenario;
    EXPECT_EQ(TraceSteps(phone), c.steps) << c.scenario;
  }
}

}  // namespace
}  // namespace calibrix_test
