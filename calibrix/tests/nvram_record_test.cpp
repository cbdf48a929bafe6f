// The calibration records in NVRAM files 12 and 18, and the getconfig verb
// that shows the proximity record.
#include <gtest/gtest.h>
#include <string.h>

#include "phone_helpers.h"

namespace calibrix_test {
namespace {

std::vector<uint8_t> Image(int32_t a, int32_t b, int32_t c) {
  int32_t words[3] = {a, b, c};
  std::vector<uint8_t> bytes(12);
  memcpy(bytes.data(), words, 12);
  return bytes;
}

TEST(CalibrixGetconfigProximity, ShowsTheStoredRecord) {
  struct Case {
    int32_t ct, at_3cm, at_5cm;
    std::string out;
  } cases[] = {
      {120, 900, 432, "Success getconfig Psensor : CT = 120   delta = 780   3cm = 900   \n"},
      {600, 100, 400, "Success getconfig Psensor : CT = 600   delta = -500  3cm = 100   \n"},
      {12345, 123456, 0,
       "Success getconfig Psensor : CT = 12345  delta = 111111  3cm = 123456  \n"},
  };
  for (const Case& c : cases) {
    sim::Phone phone;
    phone.WriteNvram(18, Image(c.ct, c.at_3cm, c.at_5cm));
    sim::RunResult run = phone.Run({"calibrix", "-w", "getconfig", "-t", "p"});
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(phone.Trace().empty());
  }
}

// A record that could not be read is a failure, never a zero calibration.
TEST(CalibrixGetconfigProximity, UnreadRecordFailsWith255) {
  struct Case {
    std::string fault;
    std::string out;
  } cases[] = {
      {"18 deny", "read_nvram: nvram open = -1\nFail config_read_from_nv: -1\n"},
      {"18 unreadable",
       "read_nvram: nvram read = 9(Bad file descriptor)\nFail config_read_from_nv: -1\n"},
      {"18 short",
       "read_nvram: nvram read = 5(Input/output error)\nFail config_read_from_nv: -1\n"},
      // A record with no room holds no calibration, not a calibration of 0.
      {"18 count 0",
       "read_nvram: nvram read = 5(Input/output error)\nFail config_read_from_nv: -1\n"},
  };
  for (const Case& c : cases) {
    sim::Phone phone;
    phone.WriteNvram(18, Image(120, 900, 432));
    phone.AddNvramFault(c.fault);
    sim::RunResult run = phone.Run({"calibrix", "-w", "getconfig", "-t", "p"});
    EXPECT_EQ(run.out, c.out) << c.fault;
    EXPECT_EQ(run.status, 255) << c.fault;
  }
}

TEST(CalibrixGetconfigProximity, OversizedRecordMovesOnlyTwelveBytes) {
  for (const char* fault : {"18 size 64", "18 count 3"}) {
    sim::Phone phone;
    phone.WriteNvram(18, Image(120, 900, 432));
    phone.AddNvramFault(fault);
    sim::RunResult run = phone.Run({"calibrix", "-w", "getconfig", "-t", "p"});
    EXPECT_EQ(run.out, "Success getconfig Psensor : CT = 120   delta = 780   3cm = 900   \n")
        << fault;
    EXPECT_EQ(run.status, 0) << fault;
  }
}

TEST(CalibrixProximityRecord, ReadFillsSlotsOneToThree) {
  sim::Phone phone;
  phone.WriteNvram(18, Image(120, 900, 432));
  sim::RunResult run = Probe(phone, {"read_nvram"});
  EXPECT_EQ(run.out, "result 0 77 120 900 432\n");
  bool noted = false;
  for (const sim::LogEntry& entry : phone.Log())
    noted = noted || (entry.priority == 3 && entry.message == "nvram read: 120, 900, 432 \n");
  EXPECT_TRUE(noted);
}

TEST(CalibrixProximityRecord, FailedReadZeroesAllSlots) {
  sim::Phone phone;
  phone.WriteNvram(18, Image(120, 900, 432));
  phone.AddNvramFault("18 unreadable");
  sim::RunResult run = Probe(phone, {"read_nvram"});
  EXPECT_EQ(run.out, "read_nvram: nvram read = 9(Bad file descriptor)\nresult -1 0 0 0 0\n");
}

TEST(CalibrixProximityRecord, WriteStoresTheImageAndBacksUp) {
  struct Case {
    std::string fault;
    std::string out;
    bool stored;
    bool backed_up;
  } cases[] = {
      {"", "result 0\n", true, true},
      {"backup fail", "result 1\n", true, false},
      {"18 unwritable", "write_nvram: nvram write = 9(Bad file descriptor)\nresult -1\n", false,
       false},
      {"18 deny", "write_nvram: nvram open = -1\nresult -1\n", false, false},
  };
  for (const Case& c : cases) {
    sim::Phone phone;
    if (!c.fault.empty()) phone.AddNvramFault(c.fault);
    sim::RunResult run = Probe(phone, {"write_nvram", "100", "600", "300"});
    EXPECT_EQ(run.out, c.out) << c.fault;
    EXPECT_EQ(phone.ReadNvram(18) == Image(100, 600, 300), c.stored) << c.fault;
    EXPECT_EQ(phone.ReadNvramBackup(18) == Image(100, 600, 300), c.backed_up) << c.fault;
  }
}

TEST(CalibrixAccelerometerRecord, WriteConvertsToCountsOfGravity) {
  sim::Phone phone;
  sim::RunResult run = Probe(phone, {"gsensor_write_nvram", "9.80665", "1.0", "-1.0"});
  EXPECT_EQ(run.out, "[WN]    9.8067    1.0000   -1.0000 => 65536  6683 -6683\nresult 0\n");
  EXPECT_EQ(phone.ReadNvram(12), Image(65536, 6683, -6683));
  EXPECT_EQ(phone.ReadNvramBackup(12), Image(65536, 6683, -6683));
}

TEST(CalibrixAccelerometerRecord, ReadConvertsCountsBack) {
  sim::Phone phone;
  phone.WriteNvram(12, Image(65536, 6683, -6683));
  sim::RunResult run = Probe(phone, {"gsensor_read_nvram"});
  EXPECT_EQ(run.out,
            "[RN]    9.8067    1.0000   -1.0000 => 65536  6683 -6683\n"
            "result 0 9.8067 1.0000 -1.0000 77\n");
}

TEST(CalibrixAccelerometerRecord, FailuresAreNeverReportedAsSuccess) {
  struct Case {
    std::vector<std::string> args;
    std::string fault;
    std::string out;
  } cases[] = {
      {{"gsensor_read_nvram"}, "12 unreadable",
       "gsensor_read_nvram: nvram read = 9(Bad file descriptor)\nresult -1 0.0000 0.0000 0.0000 77\n"},
      {{"gsensor_read_nvram"}, "12 deny",
       "gsensor_read_nvram: nvram open = -1\nresult -1 7.0000 7.0000 7.0000 77\n"},
      {{"gsensor_write_nvram", "1", "0", "0"}, "12 unwritable",
       "[WN]    1.0000    0.0000    0.0000 =>  6683     0     0\n"
       "gsensor_write_nvram: nvram write = 9(Bad file descriptor)\nresult -1\n"},
      {{"gsensor_write_nvram", "1", "0", "0"}, "12 deny",
       "gsensor_write_nvram: nvram open = -1\nresult -1\n"},
      {{"gsensor_write_nvram", "1", "0", "0"}, "backup fail",
       "[WN]    1.0000    0.0000    0.0000 =>  6683     0     0\nresult 1\n"},
  };
  for (const Case& c : cases) {
    sim::Phone phone;
    phone.AddNvramFault(c.fault);
    sim::RunResult run = Probe(phone, c.args);
    EXPECT_EQ(run.out, c.out) << c.fault;
  }
}

TEST(CalibrixDeviceLayer, CloseOfANegativeDescriptorIsReported) {
  sim::Phone phone;
  sim::RunResult run = Probe(phone, {"close", "-1"});
  EXPECT_EQ(run.out,
            "gsensor_close: gsensor_close() -1\ngsensor_close -1\n"
            "msensor_close: msensor_close() -1\nmsensor_close -1\n");
}

TEST(CalibrixDeviceLayer, DescriptorZeroOpensButIsRefusedByEveryRead) {
  sim::Phone phone;
  sim::RunResult run = Probe(phone, {"descriptor0"});
  EXPECT_EQ(run.out,
            "open 0\n"
            "alsps_data_read: invalid file handle!\nalsps_data_read -22\n"
            "gsensor_data_read: invalid file handle!\ngsensor_data_read -22\n"
            "msensor_data_read: invalid file handle!\nmsensor_data_read -22\n");
  EXPECT_TRUE(phone.Trace().empty());
}

TEST(CalibrixDeviceLayer, LettersWithoutASwitchOrAReadIssueNothing) {
  for (const char* type : {"g", "m", "y"}) {
    sim::Phone phone;
    sim::RunResult run = Probe(phone, {"power_contorl", type, "1"});
    EXPECT_EQ(run.out, "result 0\n") << type;
    EXPECT_TRUE(phone.Trace().empty()) << type;
    bool noted = false;
    for (const sim::LogEntry& entry : phone.Log())
      noted = noted || entry.message == std::string("sensor[") + type + "], power control: [1] ok\n";
    EXPECT_TRUE(noted) << type;
  }
  sim::Phone phone;
  sim::RunResult run = Probe(phone, {"alsps_data_read", "x"});
  EXPECT_EQ(run.out, "result 0 value 77\n");
  EXPECT_TRUE(phone.Trace().empty());
}

}  // namespace
}  // namespace calibrix_test
