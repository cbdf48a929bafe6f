// libtarvo on the simulated phone: the library's code runs inside tarvo_host
// (or, through the shared library, tarvo_dispatch); the tests read its
// output, the driver trace with the opens and closes of the nodes, files,
// NVRAM and the log.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <set>
#include <unistd.h>
#include <sstream>
#include <string>
#include <vector>

#include "nvram/hwm_data.h"
#include "sensors/proximity_files.h"
#include "sensors/sensor_requests.h"
#include "sim/phone.h"
#include "sim/testing.h"
#include "sim/timeline.h"

namespace {

using Strings = std::vector<std::string>;
using sim::Format;
using sim::LogLine;
using sim::Words;

// Flags of each open of a device node that tarvo_host made, refused ones
// included, as tarvo_host (open_flags.cpp) wrote them to standard error.
std::vector<int> OpenFlags(const std::string& err) {
  std::vector<int> flags;
  std::istringstream in(err);
  std::string line;
  while (std::getline(in, line)) {
    char node[64] = "";
    int value = -1;
    // %63s keeps the node name within its 64-byte buffer; a line counts only when both fields
    // parse, so other standard-error lines are skipped.
    if (sscanf(line.c_str(), "open %63s flags=%d", node, &value) == 2) flags.push_back(value);
  }
  return flags;
}

// Driver requests and node opens and closes (no pauses) of the whole trace.
Strings NodeSteps(const sim::Phone& phone) { return sim::Timeline(phone.TraceWithOpens(), {.pauses = false}); }

// Driver requests (no pauses) of the whole trace, as "NAME in" texts.
Strings Requests(const sim::Phone& phone) { return sim::Timeline(phone.Trace(), {.pauses = false}); }

// Log messages of the library, in order, prefixed with their priority.
Strings LogLines(const sim::Phone& phone) { return sim::LogLines(phone, "sensor_cal"); }

// Exact whole-line equality, not a substring search, so an expected log line must carry the same
// trailing newline, if any, that the library logged.
bool Contains(const Strings& lines, const std::string& line) {
  for (const auto& l : lines)
    if (l == line) return true;
  return false;
}

// Runs tarvo_host with `args` after its program name; tests chain several operations in one run by
// separating them with "," words. A nonzero exit status is recorded as a test failure with
// standard error shown, but the result is still returned.
sim::RunResult Host(sim::Phone& phone, const Strings& args) {
  Strings argv = {"tarvo_host"};
  argv.insert(argv.end(), args.begin(), args.end());
  auto run = phone.Run(argv);
  EXPECT_EQ(run.status, 0) << run.err;
  return run;
}

// Driver request codes go to tarvo_host as 0x-prefixed hex text.
std::string Hex(unsigned long value) { return Format("%#lx", value); }

// ---------------------------------------------------------------- helpers

TEST(TarvoDevice, EveryRequestHasItsOwnWriteOnlyOpenAndClose) {
  sim::Phone phone;
  // Only the first proximity power request fails: psensor_measure still makes all 14 of its
  // requests (power on, twelve reads, power off), and sar_measure makes 8 (power on, six reads,
  // power off).
  phone.drivers().Script("fail PROX_SET_POWER errno 5");
  auto run = Host(phone, {"ioctl", sensor_node::kAlsPs, Hex(PROX_SET_POWER), "1", ",",
                          "sar_measure", ",", "psensor_measure"});
  EXPECT_NE(run.out.find(Format("ERROR:%s: ioctl failed: %s\n", "sensor_do_ioctl", "Input/output error")),
            std::string::npos)
      << run.out;

  // 1 + 8 SAR requests + 14 proximity requests, the first one failed.
  std::vector<sim::TraceEntry> requests;
  // Pauses are recorded in the trace but touch no node, so they are left out of the count and of
  // the bracketing.
  for (const auto& e : phone.Trace())
    if (e.node != "pause") requests.push_back(e);
  ASSERT_EQ(requests.size(), 23u);
  EXPECT_EQ(requests[0].result, -1);
  // Each one between an open and a close of its own node, nothing held open
  // from one request to the next.
  Strings bracketed;
  // The expected sequence puts every request between an open and a close of its node, so a reused
  // descriptor, an extra open or a missing close breaks the comparison.
  for (const auto& e : requests) {
    bracketed.push_back("open " + e.node);
    bracketed.push_back(sim::Step(e));
    bracketed.push_back("close " + e.node);
  }
  EXPECT_EQ(NodeSteps(phone), bracketed);
  // Each open is write-only, including the one before the refused request.
  EXPECT_EQ(OpenFlags(run.err), std::vector<int>(requests.size(), O_WRONLY)) << run.err;
}

TEST(TarvoDevice, NodeThatCannotBeOpenedOrIsNotNamed) {
  sim::Phone phone;
  // The SAR node is made absent, so the first ioctl fails at open; the second passes the word
  // "null" as the path.
  phone.drivers().Script("absent /dev/sar");
  auto run = Host(phone, {"ioctl", sensor_node::kSar, Hex(SAR_SET_POWER), "1", ",",
                          "ioctl", "null", Hex(SAR_SET_POWER), "1"});
  // -1 for the failed open, -2 for the missing path; neither reaches the driver.
  EXPECT_EQ(run.out,
            "ERROR:sensor_do_ioctl: open file(/dev/sar) failed: No such file or directory\n"
            "rc=-1\n"
            "ERROR:sensor_do_ioctl: node path is NULL\n"
            "rc=-2\n");
  EXPECT_TRUE(NodeSteps(phone).empty());  // nothing opened, nothing sent, nothing closed
  EXPECT_EQ(OpenFlags(run.err), std::vector<int>{O_WRONLY});  // the refused open only
}

TEST(TarvoDevice, RegisterActionsOtherThanReadAndWriteIssueNothing) {
  sim::Phone phone;
  phone.drivers().Script("set sar.reg.5 4660");
  // Each register command takes action, address and, for a write, data. Actions 0 and 3 are
  // refused, 1 reads register 5 preset to 4660, and 2 writes 77 to register 6.
  auto run = Host(phone, {"register", "0", "5", ",", "register", "3", "5", ",",
                          "register", "1", "5", ",", "register", "2", "6", "77"});
  // The refused actions return -2 and leave reg_data at 0.
  EXPECT_EQ(run.out,
            "ERROR:sensor_rw_register: input action unsupport, sensor type = 3, action = 0\n"
            "rc=-2 reg_data=0\n"
            "ERROR:sensor_rw_register: input action unsupport, sensor type = 3, action = 3\n"
            "rc=-2 reg_data=0\n"
            "rc=0 reg_data=4660\n"
            "rc=0 reg_data=77\n");
  // Only the read and the write reach the driver.
  EXPECT_EQ(Requests(phone), (Strings{"SAR_REG_ACCESS action=1 address=5 reg_data=0",
                                      "SAR_REG_ACCESS action=2 address=6 reg_data=77"}));
  // The simulated driver keeps the written value.
  EXPECT_EQ(phone.drivers().State("sar.reg.6"), "77");
}

TEST(TarvoDevice, RawReadsByRowAndTheirFailures) {
  sim::Phone phone;
  // Commas separate the words of one read: SAR returns three words and light one, while the
  // proximity read is refused with EIO.
  phone.drivers().Script("samples SAR_READ 1,2,3\nsamples LIGHT_READ_RAW 42\n"
                         "fail PROX_READ_RAW errno 5");
  // Types 3, 1, 0, 2 and 9 in turn; 0 is the accel row, which has no read request, and 9 names no
  // row.
  auto run = Host(phone, {"measure", "3", ",", "measure", "1", ",", "measure", "0", ",",
                          "measure", "2", ",", "measure", "9"});
  // Words a read did not fill print as 0xaaaaaaaa; the light value 42 appears as 0x2a.
  EXPECT_EQ(run.out,
            "rc=0 words=0x1,0x2,0x3\n"
            "rc=0 words=0x2a,0xaaaaaaaa,0xaaaaaaaa\n"  // one word only
            "ERROR:sensor_read_data: type : 0 node_path or unsupport get_raw_data\n"
            "ERROR:sensor_measure: Sensor(accel) read data failed\n"
            "rc=-2 words=0xaaaaaaaa,0xaaaaaaaa,0xaaaaaaaa\n"
            "ERROR:sensor_do_ioctl: ioctl failed: Input/output error\n"
            "ERROR:sensor_read_data: type : 2 sensor_do_ioctl failed\n"
            "ERROR:sensor_measure: Sensor(prox) read data failed\n"
            "rc=-1 words=0xaaaaaaaa,0xaaaaaaaa,0xaaaaaaaa\n"
            "ERROR:sensor_measure: unknown sensor type 9\n"
            "rc=-2 words=0xaaaaaaaa,0xaaaaaaaa,0xaaaaaaaa\n");
  // The accel and type 9 failures happen before any request is sent.
  EXPECT_EQ(Requests(phone), (Strings{"SAR_READ", "LIGHT_READ_RAW", "PROX_READ_RAW = -1 errno 5"}));
  // Reported: each failure line also reached the log at error priority.
  Strings log = LogLines(phone);
  EXPECT_TRUE(Contains(log, "6 ERROR:sensor_measure: Sensor(prox) read data failed\n"));
}

TEST(TarvoDevice, DelayPausesOnceAndRefusesASecondOrMore) {
  sim::Phone phone;
  // 5000 ms in 32-bit nanoseconds would wrap to a valid 0.705 s sleep.
  auto run = Host(phone, {"delay", "200", ",", "delay", "1000", ",", "delay", "-1", ",",
                          "delay", "5000"});
  // Only 200 ms succeeds; 1000, -1 and 5000 each return 22, the EINVAL value, after the nanosleep
  // error line.
  EXPECT_EQ(run.out,
            "rc=0\n"
            "ERROR:sensor_delay: nanosleep\n"
            "rc=22\n"
            "ERROR:sensor_delay: nanosleep\n"
            "rc=22\n"
            "ERROR:sensor_delay: nanosleep\n"
            "rc=22\n");
  auto pauses = phone.Trace("pause");
  // Only the accepted delay appears as a pause, lasting 0.2 s.
  ASSERT_EQ(pauses.size(), 1u);
  EXPECT_DOUBLE_EQ(pauses[0].pause, 0.2);
}

// ---------------------------------------------------------------- SAR

TEST(TarvoSar, ReadRegister) {
  sim::Phone phone;
  // 4294967295 has all 32 bits set.
  phone.drivers().Script("set sar.reg.18 4294967295");
  auto run = Host(phone, {"read_reg", "18"});
  // The address is shown in hex and the data unsigned, then the stored value as signed -1.
  EXPECT_EQ(run.out,
            "Enter sensor_read_reg\n"
            "ERROR:sensor_read_reg: action = 1\n"
            "read success, address = 0x12,reg_data= 4294967295\n"
            "read successfully, address = 18, value = -1\n"
            "rc=0 value=-1\n");
  EXPECT_EQ(Requests(phone), Strings{"SAR_REG_ACCESS action=1 address=18 reg_data=0"});
  // Priorities 4 and 6 are the Android log's info and error levels; the error line appears
  // although the read succeeded.
  EXPECT_EQ(LogLines(phone), (Strings{"4 Enter sensor_read_reg\n",
                                      "6 ERROR:sensor_read_reg: action = 1\n",
                                      "4 read success, address = 0x12,reg_data= 4294967295\n",
                                      "4 read successfully, address = 18, value = -1"}));
}

TEST(TarvoSar, FailedRegisterReadLeavesValueUntouched) {
  sim::Phone phone;
  phone.drivers().Script("fail SAR_REG_ACCESS errno 5");
  auto run = Host(phone, {"read_reg", "3"});
  // Three layers report the EIO before -3 is returned; value=12345 shows the caller's value was
  // not written.
  EXPECT_EQ(run.out,
            "Enter sensor_read_reg\n"
            "ERROR:sensor_read_reg: action = 1\n"
            "ERROR:sensor_do_ioctl: ioctl failed: Input/output error\n"
            "ERROR:sensor_rw_register: ioctl process failed\n"
            "ERROR:sensor_read_reg: read register error\n"
            "ERROR:sar_read_reg: sensor_read_reg read error,address:\n"
            "\nrc=-3 value=12345\n");
}

TEST(TarvoSar, WriteRegister) {
  sim::Phone phone;
  auto run = Host(phone, {"write_reg", "7", "-2"});
  // -2 reaches the driver as its unsigned 32-bit pattern 4294967294.
  EXPECT_EQ(run.out,
            "Enter sar_write_reg\n"
            "write success, address =  0x7, data = 4294967294\n"
            "rc=0\n");
  EXPECT_EQ(phone.drivers().State("sar.reg.7"), "4294967294");

  // The same phone again, now with register access failing: -3, and the error names address and
  // data.
  phone.drivers().Script("fail SAR_REG_ACCESS errno 5");
  run = Host(phone, {"write_reg", "7", "9"});
  EXPECT_EQ(run.out,
            "Enter sar_write_reg\n"
            "ERROR:sensor_do_ioctl: ioctl failed: Input/output error\n"
            "ERROR:sensor_rw_register: ioctl process failed\n"
            "ERROR:sensor_write_reg: write register error ,address =  0x7, data = 9\n"
            "rc=-3\n");
}

TEST(TarvoSar, DumpReadsFifteenRegistersIntoTheLibraryBuffer) {
  sim::Phone phone;
  // Register 15 is preset to 3735928559; as the expected values show, every other register reads
  // 0x100 plus its address in this simulation.
  phone.drivers().Script("set sar.reg.15 3735928559");
  auto run = Host(phone, {"dump"});
  std::string expected = "Enter sar_dump\ndump data success\n";
  for (int address = 1; address <= 15; ++address)
    expected += Format("address = %#2x, value = %#4x\t\n", address,
                       address == 15 ? 0xdeadbeefu : 0x100u + static_cast<unsigned>(address));
  // The dump's values point into the library's buffer, not into storage of the caller.
  expected +=
      "rc=0 count=15 values=library "
      "buffer=257,258,259,260,261,262,263,264,265,266,267,268,269,270,3735928559\n";
  EXPECT_EQ(run.out, expected);
  Strings requests = Requests(phone);
  ASSERT_EQ(requests.size(), 15u);
  // One read request per address, 1 to 15, in table order.
  for (size_t i = 0; i < 15; ++i)
    EXPECT_EQ(requests[i], Format("SAR_REG_ACCESS action=1 address=%zu reg_data=0", i + 1));
  EXPECT_TRUE(Contains(LogLines(phone), "4 dump data success\n"));
}

TEST(TarvoSar, DumpFailingAtTheEighthRegisterKeepsTheFirstSeven) {
  sim::Phone phone;
  // Register access succeeds seven times and then fails.
  phone.drivers().Script("fail SAR_REG_ACCESS errno 5 after 7");
  auto run = Host(phone, {"dump"});
  // count=-7 and values=untouched show the caller's dump struct was not written. The library
  // buffer already holds registers 1 to 7 (257 to 263) and zeros after them.
  EXPECT_EQ(run.out,
            "Enter sar_dump\n"
            "ERROR:sensor_do_ioctl: ioctl failed: Input/output error\n"
            "ERROR:sensor_rw_register: ioctl process failed\n"
            "ERROR:sensor_dump_reg: dump regsister error = -1\n"
            "ERROR:sar_dump: sar register dump failed\n"
            "rc=-3 count=-7 values=untouched buffer=257,258,259,260,261,262,263,0,0,0,0,0,0,0,0\n");
  Strings requests;
  for (int address = 1; address <= 7; ++address)
    requests.push_back(Format("SAR_REG_ACCESS action=1 address=%d reg_data=0", address));
  requests.push_back("SAR_REG_ACCESS = -1 errno 5");  // refused before the driver read the record
  // Only the SAR node's trace is compared here.
  EXPECT_EQ(sim::Timeline(phone.Trace("/dev/sar")), requests);
}

TEST(TarvoSar, CalibrationPowersOffOnlyAfterAFailureWithoutTheFlag) {
  struct Case {
    const char* flag;
    bool request_fails;
    int rc;
    Strings power;       // SAR_SET_POWER arguments, in order
    bool running_line;   // "is running" logged
    std::string out;
  };
  const std::string succeeded = "sensor_set_calibration succeed\n";
  const std::string failed =
      "ERROR:sensor_do_ioctl: ioctl failed: Input/output error\n"
      "ERROR:sensor_set_calibration: Sensor(sar) ioctl failed, err = -1\n";
  // Flag and outcome in all four combinations: only a failure with flag 0 sends power 0, so in the
  // other three the sensor stays powered.
  const Case cases[] = {
      {"0", false, 0, {"1"}, false, succeeded + "rc=0\n"},
      {"1", false, 0, {"1"}, true, succeeded + "rc=0\n"},
      {"1", true, -1, {"1"}, true, failed + "rc=-1\n"},
      {"0", true, -1, {"1", "0"}, false, failed + "ERROR:sar_cali: Sensor(sar) cali failed\nrc=-1\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("flag ") + c.flag + (c.request_fails ? " failing" : " succeeding"));
    sim::Phone phone;
    if (c.request_fails) phone.drivers().Script("fail SAR_CALIBRATE errno 5");
    auto run = Host(phone, {"sar_cali", c.flag});
    EXPECT_EQ(run.out, c.out);
    Strings power;
    for (const auto& e : phone.Trace("/dev/sar"))
      if (e.request == "SAR_SET_POWER") power.push_back(e.in);
    EXPECT_EQ(power, c.power);
    // The driver's final power state equals the last power argument sent.
    EXPECT_EQ(phone.drivers().State("sar.power"), c.power.back());
    EXPECT_EQ(Contains(LogLines(phone), "4 Sensor(sar) is running, do not power off\n"),
              c.running_line);
    // The simulated driver counts only calibrations it carried out.
    EXPECT_EQ(phone.drivers().State("sar.calibrations"), c.request_fails ? "" : "1");
  }
}

TEST(TarvoSar, CalibrationStopsWhenPowerOnFails) {
  sim::Phone phone;
  phone.drivers().Script("fail SAR_SET_POWER errno 5");
  auto run = Host(phone, {"sar_cali", "1"});
  EXPECT_EQ(run.out,
            "ERROR:sensor_do_ioctl: ioctl failed: Input/output error\n"
            "ERROR:sar_cali: sensor_power_contorl failed, err = -1rc=-1\n");
  EXPECT_EQ(Requests(phone), Strings{"SAR_SET_POWER = -1 errno 5"});  // refused, no calibration follows
}

TEST(TarvoSar, MeasureShowsSixSamplesTwoHundredMillisecondsApart) {
  sim::Phone phone;
  // 0xffffffff, 0x0001fffe, 0x80007fff
  phone.drivers().Script("samples SAR_READ -1,131070,-2147450881");
  auto run = Host(phone, {"sar_measure"});
  // Upper halves give stage 1 (0xffff → -1, 0x0001 → 1, 0x8000 → -32768) and lower halves stage 0
  // (0xffff → -1, 0xfffe → -2, 0x7fff → 32767).
  std::string sample =
      "read data0 = 0xffffffff, data1 =  0x1fffe, data2 = 0x80007fff\n"
      "stg1 diff = -1, stg1 cdc = 1, stg1 base = -32768\n"
      "stg0 diff = -1, stg0 cdc = -2, stg0 base = 32767\n";
  std::string expected;
  // The one scripted sample answers all six reads, so its three lines repeat.
  for (int i = 0; i < 6; ++i) expected += sample;
  EXPECT_EQ(run.out, expected + "rc=0\n");
  // Power on, six pause-and-read pairs 0.2 s apart, then power off; this timeline includes the
  // pauses.
  Strings timeline = {"SAR_SET_POWER 1"};
  for (int i = 0; i < 6; ++i) {
    timeline.push_back("pause 0.200");
    timeline.push_back("SAR_READ");
  }
  timeline.push_back("SAR_SET_POWER 0");
  EXPECT_EQ(sim::Timeline(phone.Trace()), timeline);
}

TEST(TarvoSar, MeasureFailuresLeaveThePowerAsTheyFoundIt) {
  {
    sim::Phone phone;
    // The failure hits the first read, so the scripted words are never returned.
    phone.drivers().Script("samples SAR_READ 65536,0,0\nfail SAR_READ errno 5");
    auto run = Host(phone, {"sar_measure"});
    EXPECT_EQ(run.out,
              "ERROR:sensor_do_ioctl: ioctl failed: Input/output error\n"
              "ERROR:sensor_read_data: type : 3 sensor_do_ioctl failed\n"
              "ERROR:sensor_measure: Sensor(sar) read data failed\n"
              "ERROR:sar_measure: Sensor(sar) read data failed\n"
              "rc=-3\n");
    // No power-off follows the failed read.
    EXPECT_EQ(Requests(phone), (Strings{"SAR_SET_POWER 1", "SAR_READ = -1 errno 5"}));
  }
  {
    sim::Phone phone;
    phone.drivers().Script("fail SAR_SET_POWER errno 5");
    auto run = Host(phone, {"sar_measure"});
    EXPECT_EQ(run.out,
              "ERROR:sensor_do_ioctl: ioctl failed: Input/output error\n"
              "ERROR:sar_measure: Sensor(sar) power on failed\n"
              "rc=-1\n");
    // A failed power-on stops before the first pause.
    EXPECT_TRUE(phone.Trace("pause").empty());
  }
}

// ---------------------------------------------------------------- proximity and light

// Samples 1 to 12: only 7 to 12 count, average 9.5, spread sqrt(35/12).
constexpr char kTwelveSamples[] = "1 2 3 4 5 6 7 8 9 10 11 12";

TEST(TarvoProxLight, TwelveReadsHundredMillisecondsApartKeepTheLastSix) {
  struct Case {
    const char* command;
    const char* power;
    const char* read;
    std::string result;
  };
  // The prox result holds average and spread. Light writes only its first slot, so the second
  // keeps -1.000; the calibration factor printed as 1.000000 leaves 9.5 unchanged.
  const Case cases[] = {
      {"psensor_measure", "PROX_SET_POWER", "PROX_READ_RAW",
       "Success get prox sensor data = 9.500000\nrc=0 result=9.500,1.708\n"},
      {"lsensor_measure", "LIGHT_SET_POWER", "LIGHT_READ_RAW",
       "sensor_get_calibration succeed\n"
       "Success get light sensor value = 9.500000, cali_data = 1.000000\n"
       "rc=0 result=9.500,-1.000\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    sim::Phone phone;
    phone.drivers().Script(std::string("samples ") + c.read + " " + kTwelveSamples);
    auto run = Host(phone, {c.command});
    EXPECT_EQ(run.out, c.result);
    // Twelve reads 0.1 s apart between power on and power off.
    Strings timeline = {std::string(c.power) + " 1"};
    for (int i = 0; i < 12; ++i) {
      timeline.push_back("pause 0.100");
      timeline.push_back(c.read);
    }
    timeline.push_back(std::string(c.power) + " 0");
    // Light asks for its calibration only after switching the sensor off.
    if (std::string(c.read) == "LIGHT_READ_RAW") timeline.push_back("LIGHT_GET_CALI");
    EXPECT_EQ(sim::Timeline(phone.Trace()), timeline);
    // The statistics saw exactly reads 7 to 12.
    Strings log = LogLines(phone);
    for (int i = 0; i < 6; ++i)
      EXPECT_TRUE(Contains(log, LogLine(3, "raw_data[%d] = %d\n", i, i + 7))) << i;
    // No seventh entry, so exactly six samples reached the statistics.
    EXPECT_FALSE(Contains(log, "3 raw_data[6] = 13\n"));
  }
}

TEST(TarvoProxLight, LightValueFollowsTheCalibrationFactor) {
  struct Case {
    const char* cali;
    std::string line;
  };
  // Calibration 0 leaves the average as it is, 1000 multiplies it by 1.0, and 1500 by 1.5: 9.5 ×
  // 1.5 = 14.25.
  const Case cases[] = {
      {"0", "Success get light sensor value = 9.500000, cali_data = 0.000000\n"},
      {"1000", "Success get light sensor value = 9.500000, cali_data = 1.000000\n"},
      {"1500", "Success get light sensor value = 14.250000, cali_data = 1.500000\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cali);
    sim::Phone phone;
    phone.drivers().Script(std::string("samples LIGHT_READ_RAW ") + kTwelveSamples +
                           "\nset als_ps.light_cali " + c.cali);
    auto run = Host(phone, {"lsensor_measure"});
    EXPECT_EQ(run.out, "sensor_get_calibration succeed\n" + c.line +
                           Format("rc=0 result=%.3f,-1.000\n",
                                  std::string(c.cali) == "1500" ? 14.25 : 9.5));
    // The info line logs the unscaled average and the integer calibration value.
    EXPECT_TRUE(Contains(LogLines(phone),
                         LogLine(4, "als_result = 9.500000, cali_data = %s\n", c.cali)));
  }
}

TEST(TarvoProxLight, NullResultStorageStillMeasures) {
  sim::Phone phone;
  phone.drivers().Script(std::string("samples PROX_READ_RAW ") + kTwelveSamples);
  // "null" passes a null result pointer: both operations still measure and print, while the host's
  // slots stay at -1.000.
  auto run = Host(phone, {"psensor_measure", "null", ",", "lsensor_measure", "null"});
  EXPECT_EQ(run.out,
            "Success get prox sensor data = 9.500000\n"
            "rc=0 result=-1.000,-1.000\n"
            "sensor_get_calibration succeed\n"
            "Success get light sensor value = 200.000000, cali_data = 1.000000\n"
            "rc=0 result=-1.000,-1.000\n");
}

TEST(TarvoProxLight, FailuresReturnTheirCodes) {
  struct Case {
    sim::PhoneCase run;
    const char* power_state_key;
    const char* power_after;
  };
  const std::string io = "ERROR:sensor_do_ioctl: ioctl failed: Input/output error\n";
  // A prox power-on failure returns -1 and leaves the power state empty, and a failed prox read
  // returns -1 with power still on. A failed light calibration read returns -3 after power is
  // already off, with the 200 average already in the result slot.
  const Case cases[] = {
      {{.scenario = "fail PROX_SET_POWER errno 5",
        .argv = {"tarvo_host", "psensor_measure"},
        .out = io + "ERROR:psensor_measure: Sensor(prox) power ON failed\nrc=-1 result=-1.000,-1.000\n"},
       "als_ps.prox_power", ""},
      {{.scenario = "fail PROX_READ_RAW errno 5",
        .argv = {"tarvo_host", "psensor_measure"},
        .out = io + "ERROR:sensor_read_data: type : 2 sensor_do_ioctl failed\n"
                    "ERROR:sensor_measure: Sensor(prox) read data failed\n"
                    "ERROR:psensor_measure: Sensor(prox) sensor_measure failed\n"
                    "rc=-1 result=-1.000,-1.000\n"},
       "als_ps.prox_power", "1"},  // stays on after a failed read
      {{.scenario = "fail LIGHT_GET_CALI errno 5",
        .argv = {"tarvo_host", "lsensor_measure"},
        .out = io + "ERROR:sensor_get_calibration: Sensor(light) ioctl failed, err = -1\n"
                    "ERROR:lsensor_measure: Sensor(light) get calibration failed\n"
                    "rc=-3 result=200.000,-1.000\n"},
       "als_ps.light_power", "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.run.scenario);
    // Each case runs on its own phone; here only the sensor's power state afterwards is compared.
    EXPECT_EQ(sim::RunOnFreshPhone(c.run)->drivers().State(c.power_state_key), c.power_after);
  }
}

// ---------------------------------------------------------------- calibration record

class TarvoRecord : public ::testing::Test {
 protected:
  // The stored proximity record as 32-bit words in the order crosstalk, 3 cm, 5 cm slot.
  std::vector<int32_t> Nvram() { return Words(phone_.ReadNvram(PROX_CALI_LID)); }
  sim::Phone phone_;
};

TEST_F(TarvoRecord, DifferenceOfOneRefusedTwoAccepted) {
  // A delta left from an earlier calibration.
  phone_.WriteFile(calibration_file::kDelta, "7\n");
  // ps_save takes value, kind and mode; mode 3 is the three-centimetre step, and any other mode is
  // the crosstalk step.
  auto run = Host(phone_, {"ps_save", "101", "p", "3"});
  EXPECT_EQ(run.out, "Success Psensor 3cm calibrate value = 101\nrc=0\n");
  EXPECT_EQ(phone_.ReadFile(calibration_file::k3cm), "101\n");
  EXPECT_FALSE(phone_.FileExists(calibration_file::kDelta));  // an older delta goes

  run = Host(phone_, {"ps_save", "100", "p", "0"});
  // 101 - 100 = 1 is not greater than the minimum difference of 1, so the step is refused.
  EXPECT_EQ(run.out, "Fail because offset(3cm)-offset(ct) <= 1\nrc=-1\n");
  EXPECT_FALSE(phone_.FileExists(calibration_file::k3cm));  // read, then removed
  EXPECT_FALSE(phone_.FileExists(calibration_file::kDelta));
  // A refused crosstalk step writes nothing to NVRAM.
  EXPECT_EQ(Nvram(), (std::vector<int32_t>{0, 0, 0}));

  // The refused step consumed the 3 cm file, so it is saved again before the next try.
  Host(phone_, {"ps_save", "101", "p", "3"});
  // Clearing the log leaves only the accepted crosstalk step's lines for the comparison below.
  phone_.ClearLog();
  run = Host(phone_, {"ps_save", "99", "p", "0"});
  EXPECT_EQ(run.out, "Success Psensor calibrate ct value = 99 \nrc=0\n");
  // 101 - 99 = 2 is saved as the delta.
  EXPECT_EQ(phone_.ReadFile(calibration_file::kDelta), "2\n");
  EXPECT_FALSE(phone_.FileExists(calibration_file::k3cm));
  // The 5 cm slot repeats the crosstalk value, 99.
  EXPECT_EQ(Nvram(), (std::vector<int32_t>{99, 101, 99}));
  // The backup copy holds the same three words.
  EXPECT_EQ(Words(phone_.ReadNvramBackup(PROX_CALI_LID)), (std::vector<int32_t>{99, 101, 99}));
  // Priority 3 is debug; nothing from the earlier steps remains after the clear.
  EXPECT_EQ(LogLines(phone_), (Strings{"3 3cm temp file exisit! go on!\n",
                                       "3 3cm text to read = 101\n",
                                       "3 offset_ct = 99\n",
                                       "3  delta = 2\n",
                                       "3 save delta file success!\n",
                                       "3 Success Psensor calibrate ct value = 99 \n"}));
}

TEST_F(TarvoRecord, ThreeCentimetreStepLogsItsSteps) {
  // With no delta to remove, the step logs that the delta is missing before saving.
  auto run = Host(phone_, {"ps_save", "600", "p", "3"});
  EXPECT_EQ(LogLines(phone_), (Strings{"3 Delta file is not exist!\n",
                                       "3 save offset_3cm temp file success!\n",
                                       "3 Success Psensor 3cm calibrate value = 600\n"}));
}

TEST_F(TarvoRecord, CrosstalkStepNeedsTheThreeCentimetreFile) {
  // Mode 1 is a crosstalk step; without a 3 cm file it fails at once.
  auto run = Host(phone_, {"ps_save", "100", "p", "1"});
  EXPECT_EQ(run.out, "Fail to calibrate,wrong oder,please run 3cm calibrate first!\nrc=-1\n");
  EXPECT_EQ(LogLines(phone_),
            Strings{"3 Fail to calibrate,wrong oder,please run 3cm calibrate first!\n"});
  EXPECT_FALSE(phone_.FileExists(calibration_file::kDelta));
}

TEST_F(TarvoRecord, LargeCrosstalkAndSixteenBitValuesAreAccepted) {
  // 40000 does not fit a signed 16-bit number; it still comes back whole.
  phone_.WriteFile(calibration_file::k3cm, "40000\n");
  auto run = Host(phone_, {"ps_save", "9000", "p", "0"});
  EXPECT_EQ(run.out, "Success Psensor calibrate ct value = 9000 \nrc=0\n");
  // The delta is 40000 - 9000 = 31000, and the 5 cm slot repeats 9000.
  EXPECT_EQ(Nvram(), (std::vector<int32_t>{9000, 40000, 9000}));
  EXPECT_EQ(phone_.ReadFile(calibration_file::kDelta), "31000\n");
}

TEST_F(TarvoRecord, TextThatNeverReachesTheFileIsAFailedSave) {
  // Both files lead to a device that takes no data: the number is buffered
  // fine, and lost when it is written out.
  ASSERT_EQ(symlink("/dev/full", phone_.HostPath(calibration_file::k3cm).c_str()), 0);
  auto run = Host(phone_, {"ps_save", "600", "p", "3"});
  // The error shows when the buffered number is written out, and the step returns -1.
  EXPECT_EQ(run.out, "Fail to save offset_3cm temp file!\nrc=-1\n");
  EXPECT_TRUE(Contains(LogLines(phone_), "3 save offset_3cm temp file fail!\n"));

  remove(phone_.HostPath(calibration_file::k3cm).c_str());
  // A real 3 cm file lets the crosstalk step pass its NVRAM write and fail only at the delta file.
  phone_.WriteFile(calibration_file::k3cm, "600\n");
  ASSERT_EQ(symlink("/dev/full", phone_.HostPath(calibration_file::kDelta).c_str()), 0);
  run = Host(phone_, {"ps_save", "100", "p", "0"});
  EXPECT_EQ(run.out, "save delta file fail!\nrc=-1\n");
}

TEST_F(TarvoRecord, OtherKindsDoNothing) {
  // Kinds other than p return 0 at once, with no file written and nothing logged.
  auto run = Host(phone_, {"ps_save", "101", "l", "3", ",", "ps_save", "99", "x", "0"});
  EXPECT_EQ(run.out, "rc=0\nrc=0\n");
  EXPECT_FALSE(phone_.FileExists(calibration_file::k3cm));
  EXPECT_TRUE(LogLines(phone_).empty());
}

TEST_F(TarvoRecord, NvramWriteFailureStopsBeforeTheDeltaFile) {
  // The record cannot be written: write_nvram reports errno 9 and returns -1, and the crosstalk
  // step stops before the delta file.
  phone_.AddNvramFault("18 unwritable");
  phone_.WriteFile(calibration_file::k3cm, "300\n");
  auto run = Host(phone_, {"ps_save", "100", "p", "0"});
  EXPECT_EQ(run.out,
            "ERROR:write_nvram: nvram write = 9(Bad file descriptor)\n"
            "Fail config_write_to_nv: -1\n"
            "rc=-1\n");
  EXPECT_FALSE(phone_.FileExists(calibration_file::kDelta));
}

TEST_F(TarvoRecord, WriteAndReadTheProximityRecord) {
  auto run = Host(phone_, {"write_nvram", "120", "900", "432", ",", "read_nvram"});
  EXPECT_EQ(run.out, "rc=0\nrc=0 slots=77,120,900,432\n");  // slot 0 left as it was
  EXPECT_EQ(Nvram(), (std::vector<int32_t>{120, 900, 432}));
  // read_nvram logs the three words at debug priority.
  EXPECT_TRUE(Contains(LogLines(phone_), "3 nvram read: 120, 900, 432 \n"));
}

TEST_F(TarvoRecord, RecordFailures) {
  // The record holds 1, 2, 3 before each case.
  auto stored_under = [](const char* fault) {
    return [fault](sim::Phone& phone) {
      phone.WriteNvram(PROX_CALI_LID, sim::WordBytes({1, 2, 3}));
      phone.AddNvramFault(fault);
    };
  };
  const Strings write = {"tarvo_host", "write_nvram", "5", "6", "7"};
  const Strings read = {"tarvo_host", "read_nvram"};
  // A denied open makes both write and read return -1, and the read leaves the caller's slots as
  // they were. An unreadable record is cleared and 0 returned. A failed backup makes the write
  // return 1.
  const sim::PhoneCase cases[] = {
      {.label = "18 deny, write", .prepare = stored_under("18 deny"), .argv = write,
       .out = "ERROR:write_nvram: nvram open = -1\nrc=-1\n"},
      {.label = "18 deny, read", .prepare = stored_under("18 deny"), .argv = read,
       .out = "ERROR:read_nvram: nvram open = -1\nrc=-1 slots=77,55,55,55\n"},
      {.label = "18 unreadable, read", .prepare = stored_under("18 unreadable"), .argv = read,
       .out = "ERROR:read_nvram: nvram read = 9(Bad file descriptor)\nrc=0 slots=0,0,0,0\n"},
      {.label = "backup fail, write", .prepare = stored_under("backup fail"), .argv = write, .out = "rc=1\n"},
      // A service reporting a bigger record moves no more than the image.
      {.label = "18 size 64, read", .prepare = stored_under("18 size 64"), .argv = read,
       .out = "rc=0 slots=77,1,2,3\n"},
  };
  for (const sim::PhoneCase& c : cases) sim::RunOnFreshPhone(c);
}

// A record with less room than the 12-byte image is refused before anything
// moves: a write fails (and so does the crosstalk step that makes it), a read
// clears the record as every failed read does; the stored record stays.
TEST(TarvoRecordRoom, RecordsSmallerThanTheImageAreRefused) {
  // The library sets EIO (errno 5) when the record has less room than the image.
  const std::string write_eio = "ERROR:write_nvram: nvram write = 5(Input/output error)\n";
  for (int size : {1, 4, 11, 12}) {
    // Only 12 bytes, the three 32-bit words, fits.
    const bool fits = size == 12;
    const std::string rule = "18 size " + std::to_string(size);
    auto prepare = [rule](sim::Phone& phone) {
      phone.WriteNvram(PROX_CALI_LID, sim::WordBytes({1, 2, 3}));
      phone.WriteFile(calibration_file::k3cm, "300\n");
      phone.AddNvramFault(rule);
    };
    struct Case {
      sim::PhoneCase run;
      std::vector<int32_t> stored_after;
      bool delta_written;
    } cases[] = {
        {{.label = rule + ", write_nvram",
          .prepare = prepare,
          .argv = {"tarvo_host", "write_nvram", "5", "6", "7"},
          .out = fits ? "rc=0\n" : write_eio + "rc=-1\n"},
         fits ? std::vector<int32_t>{5, 6, 7} : std::vector<int32_t>{1, 2, 3},
         false},
        {{.label = rule + ", read_nvram",
          .prepare = prepare,
          .argv = {"tarvo_host", "read_nvram"},
          .out = fits ? "rc=0 slots=77,1,2,3\n"
                      : "ERROR:read_nvram: nvram read = 5(Input/output error)\nrc=0 slots=0,0,0,0\n"},
         {1, 2, 3},
         false},
        {{.label = rule + ", crosstalk step",
          .prepare = prepare,
          .argv = {"tarvo_host", "ps_save", "100", "p", "0"},
          .out = fits ? "Success Psensor calibrate ct value = 100 \nrc=0\n"
                      : write_eio + "Fail config_write_to_nv: -1\nrc=-1\n"},
         fits ? std::vector<int32_t>{100, 300, 100} : std::vector<int32_t>{1, 2, 3},
         fits},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.run.label);
      std::unique_ptr<sim::Phone> phone = sim::RunOnFreshPhone(c.run);
      // On a refused write the stored 1, 2, 3 remains.
      EXPECT_EQ(Words(phone->ReadNvram(PROX_CALI_LID)), c.stored_after);
      // Only an accepted crosstalk step writes the delta file.
      EXPECT_EQ(phone->FileExists(calibration_file::kDelta), c.delta_written);
    }
  }
}

// ---------------------------------------------------------------- dispatcher

TEST(TarvoDispatch, WordsSelectOperationsThroughTheSharedLibrary) {
  struct Case {
    const char* operation;
    const char* type;
    std::string out_tail;
    Strings requests;
  };
  Strings prox_measure = {"PROX_SET_POWER 1"};
  for (int i = 0; i < 12; ++i) prox_measure.push_back("PROX_READ_RAW");
  prox_measure.push_back("PROX_SET_POWER 0");
  // "cal" and "calibrate" both reach the SAR calibration, which leaves power on, and empty words
  // measure proximity. Unknown operations or types give -2 with no request, and the proximity and
  // light calibrations return 0 without touching a device.
  const Case cases[] = {
      {"cal", "sar", "rc=0\n", {"SAR_SET_POWER 1", "SAR_CALIBRATE"}},
      {"calibrate", "sar", "rc=0\n", {"SAR_SET_POWER 1", "SAR_CALIBRATE"}},
      {"", "", "rc=0\n", prox_measure},
      {"measures", "prox", "ERROR:execute_cmd: cannot find function\nrc=-2\n", {}},
      {"measure", "accel", "ERROR:execute_cmd: cannot find function\nrc=-2\n", {}},
      {"calibration", "prox", "rc=0\n", {}},
      {"calibration", "light", "rc=0\n", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("'") + c.operation + "' '" + c.type + "'");
    sim::Phone phone;
    // tarvo_dispatch takes an operation word and a type word and runs through the shared library.
    auto run = phone.Run({"tarvo_dispatch", c.operation, c.type});
    EXPECT_EQ(run.status, 0);
    ASSERT_GE(run.out.size(), c.out_tail.size());
    // Only the tail of the output is compared, since successful operations print more before it.
    EXPECT_EQ(run.out.substr(run.out.size() - c.out_tail.size()), c.out_tail) << run.out;
    EXPECT_EQ(Requests(phone), c.requests);
    Strings log = LogLines(phone);
    ASSERT_GE(log.size(), 2u);
    // Every dispatch first logs its entry and the words it got, at info priority.
    EXPECT_EQ(log[0], "4 Enter execute_cmd\n");
    EXPECT_EQ(log[1], LogLine(4, "Begain while(), operation = %s, type = %s, func_len = 10 \n",
                             c.operation, c.type));
    // "get operate" is logged only when the words matched an operation.
    EXPECT_EQ(Contains(log, "4 get operate\n"), c.out_tail == "rc=0\n");
  }
}

}  // namespace
