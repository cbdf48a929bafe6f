// The calibration records in NVRAM files 12 and 18, and the getconfig verb
// that shows the proximity record.
#include <gtest/gtest.h>

#include <functional>

#include "phone_helpers.h"

namespace calibrix_test {
namespace {

using sim::WordBytes;

// Prepares a phone whose record `lid` holds `words`, under an NVRAM fault
// rule when one is given.
std::function<void(sim::Phone&)> Stored(int lid, const std::vector<int32_t>& words, const std::string& fault = "") {
  // The function copies lid, words and fault, so it stays usable after Stored returns. The record
  // is written first and the rule added after it, so the rule applies only to the run that
  // follows.
  return [=](sim::Phone& phone) {
    phone.WriteNvram(lid, WordBytes(words));
    if (!fault.empty()) phone.AddNvramFault(fault);
  };
}

// Adds the rule and stores no record.
std::function<void(sim::Phone&)> Fault(const std::string& rule) {
  return [=](sim::Phone& phone) { phone.AddNvramFault(rule); };
}

const Args kGetconfigP = Calibrix("getconfig", "p");

// CT is the first word and 3cm the second. Delta is 3cm minus CT, so 900 and 120 give 780, and 100
// and 600 give -500. The third word is never shown, and no driver request is made.
TEST(CalibrixGetconfigProximity, ShowsTheStoredRecord) {
  const sim::PhoneCase cases[] = {
      {.prepare = Stored(18, {120, 900, 432}),
       .argv = kGetconfigP,
       .out = "Success getconfig Psensor : CT = 120   delta = 780   3cm = 900   \n",
       .steps = Steps{}},
      {.prepare = Stored(18, {600, 100, 400}),
       .argv = kGetconfigP,
       .out = "Success getconfig Psensor : CT = 600   delta = -500  3cm = 100   \n",
       .steps = Steps{}},
      {.prepare = Stored(18, {12345, 123456, 0}),
       .argv = kGetconfigP,
       .out = "Success getconfig Psensor : CT = 12345  delta = 111111  3cm = 123456  \n",
       .steps = Steps{}},
  };
  for (const sim::PhoneCase& c : cases) Check(c);
}

// Here the service reports more room than the 12-byte image, as a 64-byte size or a count of 3.
// The read still takes only the three words and shows them as for an exact fit.
TEST(CalibrixGetconfigProximity, OversizedRecordMovesOnlyTwelveBytes) {
  const sim::PhoneCase cases[] = {
      {.label = "18 size 64",
       .prepare = Stored(18, {120, 900, 432}, "18 size 64"),
       .argv = kGetconfigP,
       .out = "Success getconfig Psensor : CT = 120   delta = 780   3cm = 900   \n"},
      {.label = "18 count 3",
       .prepare = Stored(18, {120, 900, 432}, "18 count 3"),
       .argv = kGetconfigP,
       .out = "Success getconfig Psensor : CT = 120   delta = 780   3cm = 900   \n"},
  };
  for (const sim::PhoneCase& c : cases) Check(c);
}

// A record that could not be read is a failure, never a zero calibration.
TEST(CalibrixGetconfigProximity, UnreadRecordFailsWith255) {
  // Each way the read can fail ends with status 255. A denied open reports an open result of -1,
  // and an unreadable record reports EBADF. A short record and one with a count of 0 both report
  // EIO.
  const sim::PhoneCase cases[] = {
      {.label = "18 deny",
       .prepare = Stored(18, {120, 900, 432}, "18 deny"),
       .argv = kGetconfigP,
       .out = "read_nvram: nvram open = -1\nFail config_read_from_nv: -1\n",
       .status = 255},
      {.label = "18 unreadable",
       .prepare = Stored(18, {120, 900, 432}, "18 unreadable"),
       .argv = kGetconfigP,
       .out = "read_nvram: nvram read = 9(Bad file descriptor)\nFail config_read_from_nv: -1\n",
       .status = 255},
      {.label = "18 short",
       .prepare = Stored(18, {120, 900, 432}, "18 short"),
       .argv = kGetconfigP,
       .out = "read_nvram: nvram read = 5(Input/output error)\nFail config_read_from_nv: -1\n",
       .status = 255},
      // A record with no room holds no calibration, not a calibration of 0.
      {.label = "18 count 0",
       .prepare = Stored(18, {120, 900, 432}, "18 count 0"),
       .argv = kGetconfigP,
       .out = "read_nvram: nvram read = 5(Input/output error)\nFail config_read_from_nv: -1\n",
       .status = 255},
  };
  for (const sim::PhoneCase& c : cases) Check(c);
}

// A record the service reports with less room than the 12-byte image holds
// no calibration: every routine of files 12 and 18 refuses it before moving
// anything, as a failed read or write, and the stored record stays as it was.
TEST(CalibrixCalibrationRecords, RecordsSmallerThanTheImageAreRefused) {
  // Each rule is added after the record's LID. fits says whether the reported room reaches 12
  // bytes: size 4 with count 3 gives 12 and fits, while size 4 with count 2 gives 8 and is
  // refused.
  struct Room {
    std::vector<std::string> rules;  // each after the LID
    bool fits;
  } rooms[] = {{{"size 1"}, false},           {{"size 4"}, false}, {{"size 11"}, false},
               {{"size 12"}, true},           {{"size 4", "count 2"}, false},
               {{"size 4", "count 3"}, true}};
  // These words are stored where a write is expected, so a refused write can be told apart from
  // one that changed the record.
  const std::vector<int32_t> kept = {1, 2, 3};
  const std::string read_eio = "nvram read = 5(Input/output error)\n";
  const std::string write_eio = "nvram write = 5(Input/output error)\n";
  // The conversion line comes before the outcome in both cases, so the write converts before it
  // touches the record. 9.80665 gives 65536 and 1.0 gives 6683.
  const std::string written_acc = "[WN]    9.8067    1.0000   -1.0000 => 65536  6683 -6683\n";
  for (const Room& room : rooms) {
    std::string described;
    for (const std::string& rule : room.rules) described += (described.empty() ? "" : ", ") + rule;
    // Builds a prepare function for one record: it copies the room's rules and prefixes each one
    // with the LID.
    auto under = [&room](int lid, const std::vector<int32_t>& words) {
      return [lid, words, rules = room.rules](sim::Phone& phone) {
        phone.WriteNvram(lid, WordBytes(words));
        for (const std::string& rule : rules) phone.AddNvramFault(std::to_string(lid) + " " + rule);
      };
    };
    // stored_after is what the record must hold after the run. It is unchanged for reads and
    // refused writes, and the new image for a write that fits.
    struct Case {
      sim::PhoneCase run;
      int lid;
      std::vector<int32_t> stored_after;
    } cases[] = {
        {{.label = "getconfig p, 18 " + described,
          .prepare = under(18, {120, 900, 432}),
          .argv = kGetconfigP,
          .out = room.fits ? "Success getconfig Psensor : CT = 120   delta = 780   3cm = 900   \n"
                           : "read_nvram: " + read_eio + "Fail config_read_from_nv: -1\n",
          .status = room.fits ? 0 : 255},
         18,
         {120, 900, 432}},
        {{.label = "write_nvram, 18 " + described,
          .prepare = under(18, kept),
          .argv = ProbeArgs({"write_nvram", "100", "600", "300"}),
          .out = room.fits ? "result 0\n" : "write_nvram: " + write_eio + "result -1\n"},
         18,
         room.fits ? std::vector<int32_t>{100, 600, 300} : kept},
        {{.label = "gsensor_read_nvram, 12 " + described,
          .prepare = under(12, {65536, 6683, -6683}),
          .argv = ProbeArgs({"gsensor_read_nvram"}),
          .out = room.fits ? "[RN]    9.8067    1.0000   -1.0000 => 65536  6683 -6683\n"
                             "result 0 9.8067 1.0000 -1.0000 77\n"
                           : "gsensor_read_nvram: " + read_eio + "result -1 0.0000 0.0000 0.0000 77\n"},
         12,
         {65536, 6683, -6683}},
        {{.label = "gsensor_write_nvram, 12 " + described,
          .prepare = under(12, kept),
          .argv = ProbeArgs({"gsensor_write_nvram", "9.80665", "1.0", "-1.0"}),
          .out = written_acc + (room.fits ? "result 0\n" : "gsensor_write_nvram: " + write_eio + "result -1\n")},
         12,
         room.fits ? std::vector<int32_t>{65536, 6683, -6683} : kept},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.run.label);
      // Check returns the phone it ran on, so the record can be read back as words after the run.
      EXPECT_EQ(sim::Words(Check(c.run)->ReadNvram(c.lid)), c.stored_after);
    }
  }
}

// Slot 0 stays at 77 while slots 1 to 3 take the three words, and the log shows the same words in
// order.
TEST(CalibrixProximityRecord, ReadFillsSlotsOneToThree) {
  std::unique_ptr<sim::Phone> phone = Check(
      {.prepare = Stored(18, {120, 900, 432}), .argv = ProbeArgs({"read_nvram"}), .out = "result 0 77 120 900 432\n"});
  EXPECT_TRUE(Logged(*phone, 3, "nvram read: 120, 900, 432 \n"));
}

// A failed read zeroes slot 0 as well, which a good read leaves at 77.
TEST(CalibrixProximityRecord, FailedReadZeroesAllSlots) {
  Check({.prepare = Stored(18, {120, 900, 432}, "18 unreadable"),
         .argv = ProbeArgs({"read_nvram"}),
         .out = "read_nvram: nvram read = 9(Bad file descriptor)\nresult -1 0 0 0 0\n"});
}

// stored and backed_up say whether the main record and its backup hold the new image. A failed
// backup still stores the main record and gives result 1. An unwritable or denied record stores
// neither.
TEST(CalibrixProximityRecord, WriteStoresTheImageAndBacksUp) {
  struct Case {
    std::string fault;
    std::string out;
    bool stored;
    bool backed_up;
  } cases[] = {
      {"", "result 0\n", true, true},
      {"backup fail", "result 1\n", true, false},
      {"18 unwritable", "write_nvram: nvram write = 9(Bad file descriptor)\nresult -1\n", false, false},
      {"18 deny", "write_nvram: nvram open = -1\nresult -1\n", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    // An empty fault gives no prepare function, so the run starts with no rule.
    std::unique_ptr<sim::Phone> phone =
        Check({.prepare = c.fault.empty() ? nullptr : Fault(c.fault),
               .argv = ProbeArgs({"write_nvram", "100", "600", "300"}),
               .out = c.out});
    EXPECT_EQ(phone->ReadNvram(18) == WordBytes({100, 600, 300}), c.stored);
    EXPECT_EQ(phone->ReadNvramBackup(18) == WordBytes({100, 600, 300}), c.backed_up);
  }
}

// Counts are 65536 per 9.80665. So 1.0 gives 65536/9.80665, about 6682.8, rounded to 6683, and
// -1.0 rounds the same way to -6683. The record and its backup both hold the result.
TEST(CalibrixAccelerometerRecord, WriteConvertsToCountsOfGravity) {
  std::unique_ptr<sim::Phone> phone =
      Check({.argv = ProbeArgs({"gsensor_write_nvram", "9.80665", "1.0", "-1.0"}),
             .out = "[WN]    9.8067    1.0000   -1.0000 => 65536  6683 -6683\nresult 0\n"});
  EXPECT_EQ(phone->ReadNvram(12), WordBytes({65536, 6683, -6683}));
  EXPECT_EQ(phone->ReadNvramBackup(12), WordBytes({65536, 6683, -6683}));
}

// The way back multiplies by 9.80665/65536, so 6683 gives about 1.00003, shown as 1.0000.
TEST(CalibrixAccelerometerRecord, ReadConvertsCountsBack) {
  Check({.prepare = Stored(12, {65536, 6683, -6683}),
         .argv = ProbeArgs({"gsensor_read_nvram"}),
         .out = "[RN]    9.8067    1.0000   -1.0000 => 65536  6683 -6683\n"
                "result 0 9.8067 1.0000 -1.0000 77\n"});
}

// An unreadable record zeroes the three outputs, while a denied open leaves them at 7.0000. The
// write prints its conversion line only when the open succeeds. A failed backup gives result 1,
// not 0.
TEST(CalibrixAccelerometerRecord, FailuresAreNeverReportedAsSuccess) {
  const Args write = ProbeArgs({"gsensor_write_nvram", "1", "0", "0"});
  const sim::PhoneCase cases[] = {
      {.label = "read, 12 unreadable",
       .prepare = Fault("12 unreadable"),
       .argv = ProbeArgs({"gsensor_read_nvram"}),
       .out = "gsensor_read_nvram: nvram read = 9(Bad file descriptor)\nresult -1 0.0000 0.0000 0.0000 77\n"},
      {.label = "read, 12 deny",
       .prepare = Fault("12 deny"),
       .argv = ProbeArgs({"gsensor_read_nvram"}),
       .out = "gsensor_read_nvram: nvram open = -1\nresult -1 7.0000 7.0000 7.0000 77\n"},
      {.label = "write, 12 unwritable",
       .prepare = Fault("12 unwritable"),
       .argv = write,
       .out = "[WN]    1.0000    0.0000    0.0000 =>  6683     0     0\n"
              "gsensor_write_nvram: nvram write = 9(Bad file descriptor)\nresult -1\n"},
      {.label = "write, 12 deny",
       .prepare = Fault("12 deny"),
       .argv = write,
       .out = "gsensor_write_nvram: nvram open = -1\nresult -1\n"},
      {.label = "write, backup fail",
       .prepare = Fault("backup fail"),
       .argv = write,
       .out = "[WN]    1.0000    0.0000    0.0000 =>  6683     0     0\nresult 1\n"},
  };
  for (const sim::PhoneCase& c : cases) Check(c);
}

// Both close routines report the negative descriptor and return it.
TEST(CalibrixDeviceLayer, CloseOfANegativeDescriptorIsReported) {
  Check({.argv = ProbeArgs({"close", "-1"}),
         .out = "gsensor_close: gsensor_close() -1\ngsensor_close -1\n"
                "msensor_close: msensor_close() -1\nmsensor_close -1\n"});
}

// The open hands back descriptor 0. Each read routine refuses it as an invalid handle with -22 and
// makes no driver request.
TEST(CalibrixDeviceLayer, DescriptorZeroOpensButIsRefusedByEveryRead) {
  Check({.argv = ProbeArgs({"descriptor0"}),
         .out = "open 0\n"
                "alsps_data_read: invalid file handle!\nalsps_data_read -22\n"
                "gsensor_data_read: invalid file handle!\ngsensor_data_read -22\n"
                "msensor_data_read: invalid file handle!\nmsensor_data_read -22\n",
         .steps = Steps{}});
}

// For g, m and y the power routine makes no request, returns 0 and still logs the switch as ok. An
// alsps read of type x also makes no request, returns 0 and leaves the value at 77.
TEST(CalibrixDeviceLayer, LettersWithoutASwitchOrAReadIssueNothing) {
  for (const std::string type : {"g", "m", "y"}) {
    SCOPED_TRACE(type);
    std::unique_ptr<sim::Phone> phone =
        Check({.argv = ProbeArgs({"power_contorl", type, "1"}), .out = "result 0\n", .steps = Steps{}});
    bool noted = false;
    for (const sim::LogEntry& entry : phone->Log())
      noted = noted || entry.message == "sensor[" + type + "], power control: [1] ok\n";
    EXPECT_TRUE(noted);
  }
  Check({.argv = ProbeArgs({"alsps_data_read", "x"}), .out = "result 0 value 77\n", .steps = Steps{}});
}

}  // namespace
}  // namespace calibrix_test
