// What stationkit prints when the NVRAM service fails it, and that the
// records stay as they were.
#include <string>
#include <vector>

#include "phone_fixture.h"
#include "sim/testing.h"

namespace {

using namespace stationkit_test;

// Runs stationkit on a simulated phone with one NVRAM fault per case, naming a record and how it
// fails. Each case checks the printed output, then checks that records 61, 1 and 55 still hold
// exactly the contents the fixture wrote. Every case builds a fresh phone, writes the known
// records and adds the fault before running, so nothing carries over from one case to the next.
struct Case {
  const char* fault;
  std::vector<std::string> args;
  std::string out;
};

// The message printed when a record's size is beyond its buffer or too short for the field.
std::string SizeError(int size) { return sim::Format("NV record size %d is not supported, please check.\n", size); }

TEST(StationkitNvramFailures, EachFailureIsPrintedAndNothingChanges) {
  // Address reads ("getbtmac", "getwifimac") print nothing when they fail; the log test below
  // covers where the reason goes. The "ctrl" case prints the parsed text "a " before the read
  // fails.
  const Case cases[] = {
      // No file identity.
      {"61 deny", {"qbt"}, "NVM_GetFileDesc failed\n"},
      {"61 deny", {"getimei1"}, "NVM_GetFileDesc failed\n"},
      {"61 deny", {"cmmi1"}, "write NVM_GetFileDesc failed\n"},
      {"61 deny", {"s", "imei1", "012345678901234"}, "write NVM_GetFileDesc failed\n"},
      {"1 deny", {"s", "btmac", "0A1b2C3d4E5f"}, "write NVM_GetFileDesc failed\n"},
      {"1 deny", {"getbtmac"}, ""},
      {"55 deny", {"getwifimac"}, ""},
      // Short record.
      {"61 short", {"getphonesn"}, "read file failed\n"},
      {"61 short", {"s", "factoryid", "9"}, "read file failed\n"},
      {"61 unreadable", {"ctrl", "[x,0,a]"}, "a \nread file failed\n"},
      {"55 short", {"s", "wifimac", "0A1b2C3d4E5f"}, "read file failed\n"},
      {"55 short", {"getwifimac"}, ""},
      {"1 unreadable", {"getbtmac"}, ""},
      // Failed write.
      {"61 unwritable", {"s", "phonesn", "SN9"}, "write file failed\n"},
      {"1 unwritable", {"s", "btmac", "0A1b2C3d4E5f"}, "write file failed\n"},
      {"55 unwritable", {"s", "wifimac", "0A1b2C3d4E5f"}, "write file failed\n"},
      // Records the buffers cannot hold, or too short for the field.
      {"61 size 1025", {"qbt"}, SizeError(1025)},
      {"61 size 4096", {"s", "factoryid", "9"}, SizeError(4096)},
      {"61 size 574", {"s", "factoryid", "9"}, SizeError(574)},
      {"1 size 439", {"s", "btmac", "0A1b2C3d4E5f"}, SizeError(439)},
      {"1 size 439", {"getbtmac"}, SizeError(439)},
      {"55 size 2049", {"getwifimac"}, SizeError(2049)},
      {"55 size 8", {"s", "wifimac", "0A1b2C3d4E5f"}, SizeError(8)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.fault) + ": " + Joined(c.args));
    // A new phone for each case, so one case's fault does not affect the next.
    sim::Phone phone;
    WriteKnownRecords(phone);
    phone.AddNvramFault(c.fault);
    EXPECT_EQ(RunOn(phone, c.args), c.out);
    EXPECT_EQ(phone.ReadNvram(61), KnownProductRecord());
    EXPECT_EQ(phone.ReadNvram(1), Pattern(64, 0x11));
    EXPECT_EQ(phone.ReadNvram(55), Pattern(512, 0x22));
  }
}

using StationkitNvramLog = StationPhone;

TEST_F(StationkitNvramLog, UnreachableAddressIsExplainedInTheLog) {
  phone_.AddNvramFault("1 deny");
  EXPECT_EQ(Run({"getbtmac"}), "");
  std::vector<std::string> messages;
  for (const sim::LogEntry& entry : phone_.Log()) messages.push_back(entry.message);
  // The reason that stdout leaves out is the last message in the phone's log.
  EXPECT_EQ(messages.back(), "NVM_GetFileDesc failed\n");
}

}  // namespace
