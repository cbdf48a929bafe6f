// Measurement series of calibrix on the phone: accelerometer, magnetometer,
// light and proximity, with their pauses and failures.
#include <gtest/gtest.h>
#include <locale.h>

#include "phone_helpers.h"

namespace calibrix_test {
namespace {

TEST(CalibrixMeasureAccelerometer, ShowsThousandthsOfEachAxis) {
  Check({.scenario = "samples ACC_READ_TEXT \"3e8 fffffc18 0\"",
         .argv = Calibrix("measure", "g"),
         .out = "1.000,-1.000,0.000\n",
         .steps = Steps{"ACC_SET_POWER 1", "pause 0.200", "ACC_READ_TEXT -> 3e8 fffffc18 0", "ACC_SET_POWER 0"}});
}

// Stations parse "1.000": a comma-decimal locale in the environment must not
// turn it into "1,000".
TEST(CalibrixMeasureAccelerometer, CommaDecimalLocaleKeepsThePoint) {
  // The check only proves that the comma locale is installed. The test process then goes back to
  // C, so the comma locale reaches calibrix only through the environment of the run.
  ASSERT_NE(setlocale(LC_NUMERIC, "de_DE.UTF-8"), nullptr)
      << "the de_DE.UTF-8 locale is missing (scripts/install-deps.sh makes it)";
  setlocale(LC_NUMERIC, "C");
  sim::Phone phone;
  phone.drivers().Script("samples ACC_READ_TEXT \"3e8 fffffc18 0\"");
  sim::RunOptions options;
  // Every locale variable given to the run names the comma locale, and the expected text still
  // keeps the points.
  options.env = {"LC_ALL=de_DE.UTF-8", "LANG=de_DE.UTF-8"};
  sim::RunResult run = phone.Run(Calibrix("measure", "g"), options);
  EXPECT_EQ(run.out, "1.000,-1.000,0.000\n");
}

// The -i value is in milliseconds and becomes the gap between samples, so 50 gives 0.050 s. The
// 0.2 s pause before each read stays the same whatever -i says.
TEST(CalibrixMeasureAccelerometer, CountAndIntervalSetSamplesAndPauses) {
  const Steps sample = {"pause 0.200", "ACC_READ_TEXT -> 0 0 264f"};
  // Pauses after each sample but the last.
  auto series = [&](const Steps& between) {
    // Two sample-and-gap rounds come first, then the third sample alone, so three reads carry two
    // gaps and no gap comes before the power-off.
    return Join({{"ACC_SET_POWER 1"}, Repeat(2, Join({sample, between})), sample, {"ACC_SET_POWER 0"}});
  };
  // 0x264f is 9807 counts, shown as 9.807.
  const std::string three = Lines(3, "0.000,0.000,9.807\n");
  const sim::PhoneCase cases[] = {
      {.argv = Calibrix("measure", "g", {"-c", "3"}), .out = three, .steps = series({"pause 0.200"})},
      {.argv = Calibrix("measure", "g", {"-c", "3", "-i", "50"}), .out = three, .steps = series({"pause 0.050"})},
      {.argv = Calibrix("measure", "g", {"-c", "3", "-i", "999"}), .out = three, .steps = series({"pause 0.999"})},
  };
  for (const sim::PhoneCase& c : cases) Check(c);
}

// 999 is the largest interval the previous test accepts. With 1000 or -5, nanosleep fails with
// EINVAL, reported once for the single gap of a two-sample series. The series still reads both
// samples, with only their fixed 0.2 s pauses.
TEST(CalibrixMeasureAccelerometer, IntervalTheSystemRefusesIsSkipped) {
  const Steps read_twice = {"ACC_SET_POWER 1", "pause 0.200", "ACC_READ_TEXT -> 0 0 264f",
                            "pause 0.200", "ACC_READ_TEXT -> 0 0 264f", "ACC_SET_POWER 0"};
  const std::string two = Lines(2, "0.000,0.000,9.807\n");
  const std::string refused = "nanosleep: Invalid argument\n";
  const sim::PhoneCase cases[] = {
      {.argv = Calibrix("measure", "g", {"-c", "2", "-i", "1000"}), .out = two, .err = refused, .steps = read_twice},
      {.argv = Calibrix("measure", "g", {"-c", "2", "-i", "-5"}), .out = two, .err = refused, .steps = read_twice},
  };
  for (const sim::PhoneCase& c : cases) Check(c);
}

// The script serves the three reads in order: the first fails with EIO, the second yields text
// with two numbers, and the third is a full sample. Neither failure stops the series or changes
// the exit status.
TEST(CalibrixMeasureAccelerometer, FailedOrMalformedReadsKeepTheSeriesGoing) {
  sim::Phone phone;
  phone.drivers().Script("fail ACC_READ_TEXT errno 5\nsamples ACC_READ_TEXT \"3e8 10\" 1000,0,0");
  sim::RunResult run = phone.Run(Calibrix("measure", "g", {"-c", "3"}));
  EXPECT_EQ(run.status, 0);
  // The failed read and the two-number text show no sample; the third does.
  const std::string failed = "gsensor_data_read: read data fail: Input/output error(5)\n";
  const std::string malformed = "gsensor_data_read: read format fail: ";
  ASSERT_EQ(run.out.compare(0, failed.size(), failed), 0) << run.out;
  std::string rest = run.out.substr(failed.size());
  // Only the start of the format message is pinned, not its detail.
  ASSERT_EQ(rest.compare(0, malformed.size(), malformed), 0) << run.out;
  // Everything after the first closing parenthesis and line end must be the third sample alone,
  // 1000 counts shown as 1.000.
  EXPECT_EQ(rest.substr(rest.find(")\n") + 2), "1.000,0.000,0.000\n") << run.out;
}

// These failures end with status 255, and messages are joined without line ends where the program
// writes none. A missing node gets no driver request at all, and a failed power-on ends before any
// read. A failed power-off after one good sample still fails the run, though the sample was
// already printed.
TEST(CalibrixMeasureAccelerometer, OpenOrPowerFailureEndsWith255) {
  const sim::PhoneCase cases[] = {
      {.scenario = "absent /dev/gsensor",
       .argv = Calibrix("measure", "g"),
       .out = "gsensor_open: Couldn't open gsensor (No such file or directory)"
              "Get_gsensor_data: open gsensor fail (No such file or directory)"
              "Fail read g sensor data : -1\n",
       .status = 255,
       .steps = Steps{}},
      {.scenario = "fail ACC_SET_POWER errno 5",
       .argv = Calibrix("measure", "g"),
       .out = "gsensor_power_contorl: power switch err (Input/output error)\n"
              "Get_gsensor_data: set mode fail (Input/output error)"
              "Fail read g sensor data : -1\n",
       .status = 255,
       .steps = Steps{"ACC_SET_POWER = -1 errno 5"}},
      {.scenario = "fail ACC_SET_POWER errno 5 after 1",
       .argv = Calibrix("measure", "g"),
       .out = "0.000,0.000,9.807\n"
              "gsensor_power_contorl: power switch err (Input/output error)\n"
              "Get_gsensor_data: set mode fail (Input/output error)"
              "Fail read g sensor data : -1\n",
       .status = 255,
       .steps = Steps{"ACC_SET_POWER 1", "pause 0.200", "ACC_READ_TEXT -> 0 0 264f",
                      "ACC_SET_POWER = -1 errno 5"}},
  };
  for (const sim::PhoneCase& c : cases) Check(c);
}

// Magnetometer words are shown as they are, with two decimals and no scaling: 64 is 100 and
// ffffff9c is -100. Between the two samples the trace has two 0.2 s pauses: the interval gap and
// the next sample's own pause before its read.
TEST(CalibrixMeasureMagnetometer, ShowsRawUnitsWithTwoDecimals) {
  Check({.scenario = "samples MAG_READ_TEXT 100,-100,500 -1,2,3",
         .argv = Calibrix("measure", "m", {"-c", "2"}),
         .out = "100.00,-100.00,500.00\n-1.00, 2.00, 3.00\n",
         .steps = Steps{"MAG_SET_POWER 1", "pause 0.200", "MAG_READ_TEXT -> 64 ffffff9c 1f4", "pause 0.200",
                        "pause 0.200", "MAG_READ_TEXT -> ffffffff 2 3", "MAG_SET_POWER 0"}});
}

TEST(CalibrixMeasureMagnetometer, OpenFailureEndsWith255) {
  Check({.scenario = "absent /dev/msensor",
         .argv = Calibrix("measure", "m"),
         .out = "msensor_open: Couldn't open msensor (No such file or directory)"
                "Get_msensor_data: open msensor fail (No such file or directory)"
                "Fail read m sensor data : -1\n",
         .status = 255});
}

// -c 0 samples until the process is stopped; the sensor is never switched
// off. The shell stops calibrix once it has written 25 lines.
TEST(CalibrixMeasureEndless, CountZeroSamplesUntilStopped) {
  // Each type pairs the line its default script yields with the power-off request that must never
  // appear.
  struct Case {
    const char* type;
    const char* line;
    const char* power_off;
  } cases[] = {{"m", "100.00,-100.00,500.00\n", "MAG_SET_POWER 0"},
               {"p", "100\n", "PROX_SET_POWER 0"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    sim::Phone phone;
    // calibrix runs in the background and writes into a temporary file. The shell spins until 25
    // lines are there, capped at 100000 loop rounds so a silent calibrix cannot hang the test. It
    // then kills calibrix and reports its exit status on stderr.
    const std::string script = "out=$(mktemp); " + Program("calibrix") + " -w measure -t " + c.type +
                               " -c 0 > \"$out\" & calibrix=$!\n"
                               "i=0; while [ $(wc -l < \"$out\") -lt 25 ] && [ $i -lt 100000 ]; do i=$((i+1)); done\n"
                               "kill $calibrix; wait $calibrix 2>/dev/null; echo \"calibrix ended $?\" >&2\n"
                               "head -n 25 \"$out\"; rm -f \"$out\"\n";
    sim::RunResult run = phone.Run({"sh", "-c", script});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, Lines(25, c.line));
    // 143 is 128 plus 15, the number of SIGTERM, which is the default signal of kill.
    EXPECT_EQ(run.err, "calibrix ended 143\n");  // by the kill, still sampling
    // Ended by the signal, calibrix never reaches its power-off, so no trace step may be one.
    for (const std::string& step : TraceSteps(phone)) EXPECT_NE(step, c.power_off);
  }
}

// The series is power on, a 0.2 s pause, and five warm-up rounds of a 0.1 s pause and a raw read
// whose values are never printed. Then come the kept reads and the power-off. The warm-up reads
// raw even when the kept reads take lux or state.
Steps AlsPsSeries(const std::string& power, const std::string& warmup_read, const Steps& kept) {
  return Join({{power + " 1", "pause 0.200"}, Repeat(5, {"pause 0.100", warmup_read}), kept, {power + " 0"}});
}

// -x luxmeter switches light reads to lux, while -x lu still reads raw. A lux of -1 prints as the
// unsigned 32-bit 4294967295. -r ps reads the state-offset word and prints a value derived from
// it, not the word itself. -c -1 keeps the warm-up and power-off but prints nothing.
TEST(CalibrixMeasureAlsPs, WordsChooseWhatIsRead) {
  const sim::PhoneCase cases[] = {
      {.argv = Calibrix("measure", "l", {"-c", "2"}),
       .out = "200\n200\n",
       .steps = AlsPsSeries("LIGHT_SET_POWER", "LIGHT_READ_RAW -> 200",
                            Repeat(2, {"LIGHT_READ_RAW -> 200", "pause 0.100"}))},
      {.scenario = "samples LIGHT_READ_LUX -1",
       .argv = Calibrix("measure", "l", {"-x", "luxmeter"}),
       .out = "4294967295\n",
       .steps = AlsPsSeries("LIGHT_SET_POWER", "LIGHT_READ_RAW -> 200", {"LIGHT_READ_LUX -> -1", "pause 0.100"})},
      {.argv = Calibrix("measure", "l", {"-x", "lu"}),
       .out = "200\n",
       .steps = AlsPsSeries("LIGHT_SET_POWER", "LIGHT_READ_RAW -> 200", {"LIGHT_READ_RAW -> 200", "pause 0.100"})},
      {.argv = Calibrix("measure", "p"),
       .out = "100\n",
       .steps = AlsPsSeries("PROX_SET_POWER", "PROX_READ_RAW -> 100", {"PROX_READ_RAW -> 100", "pause 0.100"})},
      {.scenario = "samples PROX_READ_STATE_OFFSET 65827 131072 7",
       .argv = Calibrix("measure", "p", {"-r", "ps", "-c", "3"}),
       .out = "5\n2\n0\n",
       .steps = AlsPsSeries("PROX_SET_POWER", "PROX_READ_RAW -> 100",
                            {"PROX_READ_STATE_OFFSET -> 65827", "pause 0.100", "PROX_READ_STATE_OFFSET -> 131072",
                             "pause 0.100", "PROX_READ_STATE_OFFSET -> 7", "pause 0.100"})},
      {.argv = Calibrix("measure", "p", {"-c", "-1"}),
       .out = "",
       .steps = AlsPsSeries("PROX_SET_POWER", "PROX_READ_RAW -> 100", {})},
  };
  for (const sim::PhoneCase& c : cases) Check(c);
}

// These failures exit with status 0, unlike the g and m ones. A failed warm-up read returns at
// once with the sensor still powered. A failed kept read powers off but prints no final message.
TEST(CalibrixMeasureAlsPs, FailuresShowOnlyInTheTextStatusStaysZero) {
  const sim::PhoneCase cases[] = {
      {.scenario = "absent /dev/als_ps",
       .argv = Calibrix("measure", "p"),
       .out = "alsps_open: Couldn't open als_ps (No such file or directory)"
              "measure_data: open als_ps fail (No such file or directory)"
              "fail to measure alsps data!",
       .steps = Steps{}},
      {.scenario = "fail PROX_SET_POWER errno 16",
       .argv = Calibrix("measure", "p"),
       .out = "power_contorl: psensor mode control err (Device or resource busy)\n"
              "measure_data: set mode fail (Device or resource busy)",
       .steps = Steps{"PROX_SET_POWER = -1 errno 16"}},
      {.scenario = "fail LIGHT_SET_POWER errno 5",
       .argv = Calibrix("measure", "l"),
       .out = "power_contorl: als mode control err (Input/output error)\n"
              "measure_data: set mode fail (Input/output error)",
       .steps = Steps{"LIGHT_SET_POWER = -1 errno 5"}},
      // A failed warm-up read leaves the sensor on.
      {.scenario = "fail PROX_READ_RAW errno 5",
       .argv = Calibrix("measure", "p"),
       .out = "alsps_data_read: read err: FD -1 (Input/output error)\n"
              "measure_data: read als_ps fail (Input/output error)"
              "fail to measure alsps data!",
       .steps = Steps{"PROX_SET_POWER 1", "pause 0.200", "pause 0.100", "PROX_READ_RAW = -1 errno 5"}},
      // A failed read in the series ends it and switches the sensor off.
      {.scenario = "fail LIGHT_READ_LUX errno 5",
       .argv = Calibrix("measure", "l", {"-x", "lux", "-c", "3"}),
       .out = "measure_data: read als_ps fail (Input/output error)",
       .steps = AlsPsSeries("LIGHT_SET_POWER", "LIGHT_READ_RAW -> 200", {"LIGHT_READ_LUX = -1 errno 5"})},
      // A refused switch-off leaves the node open and is the only failure
      // measure_data returns after its warm-up.
      {.scenario = "fail PROX_SET_POWER errno 5 after 1",
       .argv = Calibrix("measure", "p"),
       .out = "100\npower_contorl: psensor mode control err (Input/output error)\n"
              "measure_data: set mode fail (Input/output error)"
              "fail to measure alsps data!",
       .steps = Join({{"PROX_SET_POWER 1", "pause 0.200"}, Repeat(5, {"pause 0.100", "PROX_READ_RAW -> 100"}),
                      {"PROX_READ_RAW -> 100", "pause 0.100", "PROX_SET_POWER = -1 errno 5"}})},
  };
  for (const sim::PhoneCase& c : cases) Check(c);
}

}  // namespace
}  // namespace calibrix_test
