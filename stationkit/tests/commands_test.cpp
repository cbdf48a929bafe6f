// Every command word on the simulated phone: what it prints and exactly which
// bytes of the product-information record it changes.
#include <algorithm>
#include <string>
#include <vector>

#include "phone_fixture.h"

namespace {

using namespace stationkit_test;

const std::string kPass = "PASS\n";
const std::string kInputError = "Input command error, please check.\n";
const std::string kLengthError = "The length of the written NV is incorrect， please check！！！\n";
const std::string kFactoryIdError = "factory id should be 0-255， please check！！！\n";
const std::string kIndexError =
    "Index can not be 50, or The length of the written NV is incorrect， please check！！！\n";

struct Change {
  size_t position;
  Bytes bytes;
};

struct Case {
  std::vector<std::string> args;
  std::string out;
  std::vector<Change> changes;  // none: the record must come back unchanged
};

std::string Repeat(char c, size_t n) { return std::string(n, c); }

// "[x,<position>,c,c,...]" with `count` items and its echo.
std::string CtrlList(int position, size_t count) {
  std::string list = "[x," + std::to_string(position);
  for (size_t i = 0; i < count; ++i) list += ",c";
  return list + "]";
}
std::string Echo(size_t count) {
  std::string echo;
  for (size_t i = 0; i < count; ++i) echo += "c ";
  return echo + "\n";
}

using StationkitCommands = StationPhone;

TEST_F(StationkitCommands, EachWordPrintsAndChangesOnlyItsField) {
  const Case cases[] = {
      // Clearing and writing station flags.
      {{"cmmi1"}, kPass, {{53, Text("0")}}},
      {{"cmmi2"}, kPass, {{54, Text("0")}}},
      {{"cmmi"}, kPass, {{55, Text("0")}}},
      {{"cfqcmt"}, kPass, {{63, Text("0")}}},
      {{"crunin"}, kPass, {{58, Text("0")}}},
      {{"wrunin", "9x"}, kPass, {{58, Text("9")}}},
      {{"station", "wrunin", "9"}, kPass, {{58, Text("w")}}},  // value is always argument 2
      // Reading station flags, in every form.
      {{"qmmi1"}, "1\n", {}},
      {{"qmmi2"}, "2\n", {}},
      {{"qmmi"}, "3\n", {}},
      {{"qrunin"}, "4\n", {}},
      {{"qbt", "ignored"}, "5\n", {}},
      {{"any", "qft", "ignored"}, "6\n", {}},
      {{"qfqcmt"}, "7\n", {}},
      // Custom reserved area.
      {{"query"}, "HELLO\n", {}},
      {{"ctrl", "[x,0]"}, "\n" + kPass, {}},
      {{"ctrl", "[x,2,a,b]"}, "a b \n" + kPass, {{407, Text("ab")}}},
      {{"ctrl", "[x,49,a]"}, "a \n" + kPass, {{454, Text("a")}}},
      {{"ctrl", CtrlList(51, 50)}, Echo(50) + kPass, {{456, Text(Repeat('c', 50))}}},
      {{"ctrl", CtrlList(0, 101)}, Echo(101) + kPass, {{405, Text(Repeat('c', 101))}}},
      {{"ctrl", "[x,101]"}, "\n" + kPass, {}},
      {{"ctrl", "[x,3,a,,b]"}, std::string("a \0 b \n", 7) + kPass, {{408, Text("a")}}},
      // Serial numbers.
      {{"s", "phonesn", Repeat('P', 24)}, kPass, {{25, Text(Repeat('P', 24))}}},
      {{"s", "phonesn", "NEW5"}, kPass, {{25, Text("NEW5" + Repeat('\0', 20))}}},
      {{"s", "phonesn", ""}, kPass, {{25, Bytes(24)}}},
      {{"s", "factorysn", Repeat('F', 25)}, kPass, {{0, Text(Repeat('F', 25))}}},
      {{"getphonesn"}, "PSN-1234567890123456\n", {}},
      {{"getfactorysn"}, "FSN-0001\n", {}},
      {{"getcustornv", "phonesn"}, "PSN-1234567890123456\n", {}},
      // IMEIs.
      {{"s", "imei1", "012345678901234"}, kPass,
       {{64, {0x10, 0x32, 0x54, 0x76, 0x98, 0x10, 0x32, 0x04}}}},
      {{"s", "imei2", "012345678901234"}, kPass,
       {{74, {0x10, 0x32, 0x54, 0x76, 0x98, 0x10, 0x32, 0x04}}}},
      {{"getimei1"}, "490154203237518\n", {}},
      {{"getimei2"}, "356938035643809\n", {}},
      {{"getcustornv", "imei2"}, "356938035643809\n", {}},
      // MEID is accepted and stored nowhere.
      {{"s", "meid", "12345678901234"}, "", {}},
      {{"getmeid"}, "", {}},
      // Factory id.
      {{"s", "factoryid", "255"}, kPass, {{574, {255}}}},
      {{"s", "factoryid", "abc"}, kPass, {{574, {0}}}},
      {{"s", "factoryid", " 17"}, kPass, {{574, {17}}}},
      {{"getfactoryid"}, "200\n", {}},
      {{"getcustornv", "factoryid"}, "200\n", {}},
  };
  const Bytes before = KnownProductRecord();
  for (const Case& c : cases) {
    SCOPED_TRACE(Joined(c.args));
    phone_.WriteNvram(61, before);
    EXPECT_EQ(Run(c.args), c.out);
    Bytes expected = before;
    for (const Change& change : c.changes) expected = With(expected, change.position, change.bytes);
    EXPECT_EQ(phone_.ReadNvram(61), expected);
  }
}

TEST_F(StationkitCommands, WrittenValuesReadBack) {
  struct WriteAndRead {
    std::vector<std::string> write;
    std::string write_out;
    std::vector<std::string> read;
    std::string read_out;
  };
  const WriteAndRead cases[] = {
      {{"s", "imei1", "012345678901234"}, kPass, {"getimei1"}, "012345678901234\n"},
      {{"s", "imei2", "A:3456789012345"}, kPass, {"getimei2"}, "1a3456789012345\n"},
      {{"s", "phonesn", "SN5"}, kPass, {"getphonesn"}, "SN5\n"},
      {{"s", "factoryid", "255"}, kPass, {"getfactoryid"}, "255\n"},
      {{"ctrl", "[x,0,w,x,y]"}, "w x y \n" + kPass, {"query"}, "wxyLO\n"},
      {{"ctrl", "[x,51,z]"}, "z \n" + kPass, {"query"}, "HELLO\n"},
      {{"wrunin", "P"}, kPass, {"qrunin"}, "P\n"},
  };
  for (const WriteAndRead& c : cases) {
    SCOPED_TRACE(Joined(c.write));
    phone_.WriteNvram(61, KnownProductRecord());
    EXPECT_EQ(Run(c.write), c.write_out);
    EXPECT_EQ(Run(c.read), c.read_out);
  }
}

TEST_F(StationkitCommands, NeverWrittenFieldsPrintEmpty) {
  phone_.WriteNvram(61, Bytes(1024));
  EXPECT_EQ(Run({"qbt"}), std::string("\0\n", 2));
  EXPECT_EQ(Run({"query"}), "\n");
  EXPECT_EQ(Run({"getphonesn"}), "\n");
  EXPECT_EQ(Run({"getimei1"}), "000000000000000\n");
  EXPECT_EQ(Run({"getfactoryid"}), "0\n");
}

TEST_F(StationkitCommands, RefusedCommandsPrintWhyAndTouchNothing) {
  const Case cases[] = {
      // Command line.
      {{}, kInputError, {}},
      {{"cmmi1", "a", "b", "c"}, kInputError, {}},
      {{"nosuchword"}, kInputError, {}},
      {{"CMMI1"}, kInputError, {}},
      {{"getcustornv"}, kInputError, {}},
      {{"getcustornv", "qbt"}, kInputError, {}},
      // Storing words without their value argument.
      {{"phonesn", "SN1"}, kInputError, {}},
      {{"imei1"}, kInputError, {}},
      {{"factoryid", "7"}, kInputError, {}},
      {{"wrunin"}, kInputError, {}},
      {{"ctrl"}, kInputError, {}},
      // Lengths.
      {{"s", "phonesn", Repeat('P', 25)}, kLengthError, {}},
      {{"s", "factorysn", Repeat('F', 26)}, kLengthError, {}},
      {{"s", "imei1", Repeat('1', 14)}, kLengthError, {}},
      {{"s", "imei2", Repeat('1', 16)}, kLengthError, {}},
      {{"s", "meid", Repeat('1', 13)}, kLengthError, {}},
      {{"s", "btmac", Repeat('a', 11)}, kLengthError, {}},
      {{"s", "wifimac", Repeat('a', 13)}, kLengthError, {}},
      // Factory id.
      {{"s", "factoryid", "256"}, kFactoryIdError, {}},
      {{"s", "factoryid", "-1"}, kFactoryIdError, {}},
      {{"s", "factoryid", "99999999999"}, kFactoryIdError, {}},
      {{"s", "factoryid", Repeat('0', 29) + "1"}, kLengthError, {}},
      // "ctrl" lists.
      {{"ctrl", "x,0,a]"}, kInputError, {}},
      {{"ctrl", "[x,0,a"}, kInputError, {}},
      {{"ctrl", "[x,49,a,b]"}, "a b \n" + kIndexError, {}},
      {{"ctrl", "[x,50,a]"}, "a \n" + kIndexError, {}},
      {{"ctrl", "[x,50]"}, "\n" + kIndexError, {}},
      {{"ctrl", CtrlList(51, 51)}, Echo(51) + kIndexError, {}},
      {{"ctrl", "[x,102,a]"}, "a \n" + kIndexError, {}},
      {{"ctrl", "[x,-1,a]"}, "a \n" + kIndexError, {}},
      {{"ctrl", "[x,-405,a]"}, "a \n" + kIndexError, {}},
      {{"ctrl", "[x]"}, "Input command size:-1, exceeds 101 total size, please check.\n", {}},
      {{"ctrl", "[]"}, "Input command size:-2, exceeds 101 total size, please check.\n", {}},
      {{"ctrl", CtrlList(0, 102)},
       "Input command size:102, exceeds 101 total size, please check.\n", {}},
  };
  const Bytes before = KnownProductRecord();
  for (const Case& c : cases) {
    SCOPED_TRACE(Joined(c.args));
    EXPECT_EQ(Run(c.args), c.out);
    EXPECT_EQ(phone_.ReadNvram(61), before);
  }
  EXPECT_EQ(phone_.ReadNvram(1), Pattern(64, 0x11));
  EXPECT_EQ(phone_.ReadNvram(55), Pattern(512, 0x22));
}

TEST_F(StationkitCommands, LogsArgumentsLockAndWriteInOrder) {
  Run({"station", "factoryid", "7"});
  std::vector<std::string> messages;
  int pid = 0;
  for (const sim::LogEntry& entry : phone_.Log()) {
    EXPECT_EQ(entry.priority, 3) << entry.message;
    EXPECT_EQ(entry.tag, "") << entry.message;
    messages.push_back(entry.message);
    pid = entry.pid;
  }
  const std::string self = std::to_string(pid);
  const std::vector<std::string> expected = {
      "stationkit  main parameter argv1 = station, argv2 = factoryid, argv3 = 7\n",
      "stationkit  zk func test initCommand start!!!\n",
      "stationkit  zk func test initCommand end!!!\n",
      "stationkit  station kit read_write_Nv index = 0 !!!\n",
      "[Vela][FT] lock_set coming",
      "[Vela][FT] write lock set by " + self,
      "stationkit  station kit read_write_Nv wirte result 1024 !!!\n",
      "stationkit  station kit read_write_Nv pass!!!\n",
      "[Vela][FT] lock_set coming",
      "[Vela][FT] release lock by " + self,
  };
  EXPECT_EQ(messages, expected);
}

TEST_F(StationkitCommands, LogsEachStoredCharacter) {
  Run({"s", "phonesn", "AB"});
  std::vector<std::string> messages;
  for (const sim::LogEntry& entry : phone_.Log()) messages.push_back(entry.message);
  const std::vector<std::string> stored = {
      "stationkit  write barcode sn index: 25\n", "stationkit  A ", "stationkit  B ",
      "stationkit  \n"};
  auto at = std::search(messages.begin(), messages.end(), stored.begin(), stored.end());
  EXPECT_NE(at, messages.end());

  phone_.ClearLog();
  Run({"qbt"});
  messages.clear();
  for (const sim::LogEntry& entry : phone_.Log()) messages.push_back(entry.message);
  EXPECT_NE(std::find(messages.begin(), messages.end(),
                      "stationkit  read barcode nv index = 60, pro_info->barcode[60] = 5\n"),
            messages.end());
}

}  // namespace
