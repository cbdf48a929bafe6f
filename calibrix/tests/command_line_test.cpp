// The calibrix command line on the phone: options, verbs, the files of
// rmconfig, the factory flag and the exit-status rule.
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>

#include <set>

#include "phone_helpers.h"

namespace calibrix_test {
namespace {

// Puts the program name first so each case lists only the options it passes.
Args Tool(Args args) {
  args.insert(args.begin(), "calibrix");
  return args;
}

TEST(CalibrixCommandLine, RunsThatDoNothingEndWithStatusZero) {
  // This is the text for a missing or unknown verb. "measur" gets it too, because a verb must
  // begin with the whole word.
  const std::string wrong = "wrong argments,please check your command! \n";
  // An unknown option such as -q, or -t without its letter, prints only this notice and does
  // nothing more.
  const std::string ignored = "\ntest: Ignoring unknown option ?\n";
  // Each verb accepts only some letters. getconfig refuses m and y, rmconfig refuses s, and
  // measure refuses b or no -t at all. Only the calibration verb ends its notice with a line end.
  const sim::PhoneCase cases[] = {
      {.argv = Tool({}), .out = wrong},
      {.argv = Tool({"-w", "bogus", "-t", "p"}), .out = wrong},
      {.argv = Tool({"-w", "measur", "-t", "p"}), .out = wrong},
      {.argv = Tool({"-q", "-w", "measure", "-t", "p"}), .out = ignored},
      {.argv = Tool({"-w", "measure", "-t"}), .out = ignored},
      {.argv = Tool({"-w", "getconfig", "-t", "m"}), .out = "unknown type!"},
      {.argv = Tool({"-w", "getconfig", "-t", "y"}), .out = "unknown type!"},
      {.argv = Tool({"-w", "rmconfig", "-t", "s"}), .out = "unknown type!"},
      {.argv = Tool({"-w", "measure", "-t", "b"}), .out = "unknown type!"},
      {.argv = Tool({"-w", "measure"}), .out = "unknown type!"},
      {.argv = Tool({"-w", "calibration", "-t", "y"}), .out = "unknown type!\n"},
  };
  for (sim::PhoneCase c : cases) {
    // An empty step list asserts that no driver request or pause took place.
    c.steps = Steps{};  // none of them reaches a driver
    Check(c);
  }
}

TEST(CalibrixCommandLine, ShownLinesAreLoggedWithTheirLineEnd) {
  sim::Phone phone;
  // -s turns on debug mode. Every line shown is also logged at priority 3 under the tool's tag,
  // with its line end exactly as printed. "unknown type!" is logged with no line end because none
  // is printed.
  phone.Run({"calibrix", "-s", "-w", "getconfig", "-t", "m"});
  std::vector<std::string> messages;
  for (const sim::LogEntry& entry : phone.Log()) {
    EXPECT_EQ(entry.tag, "calibrix");
    EXPECT_EQ(entry.priority, 3) << entry.message;
    messages.push_back(entry.message);
  }
  EXPECT_EQ(messages, (std::vector<std::string>{"debug mode open\n", "get config of type:m\n",
                                                "unknown type!"}));
  // The log is cleared so that the size check below counts only the second run.
  phone.ClearLog();
  phone.Run({"calibrix"});
  ASSERT_EQ(phone.Log().size(), 1u);
  EXPECT_EQ(phone.Log()[0].message, "wrong argments,please check your command! \n");
}

TEST(CalibrixCommandLine, OnlyTheFirstLetterOfTheTypeAndTheVerbsBeginningCount) {
  // "measurement" works because the verb only has to begin with "measure", and "gyro" counts as g,
  // the accelerometer. The driver's text 264f is hex for 9807, which is shown in thousandths as
  // 9.807.
  Check({.argv = {"calibrix", "-w", "measurement", "-t", "gyro"},
         .out = "0.000,0.000,9.807\n",
         .steps = Steps{"ACC_SET_POWER 1", "pause 0.200", "ACC_READ_TEXT -> 0 0 264f", "ACC_SET_POWER 0"}});
}

TEST(CalibrixRmconfig, RemovesTheLettersCalibrationFile) {
  struct Case {
    const char* type;
    const char* path;
    const char* deleted;
    const char* missing;
  } cases[] = {
      {"g", "/mnt/vendor/nvcfg/sensor/acc_cali.json", "Delete Gsensor cali file success!\n",
       "Gsensor cali file not exisit!\n"},
      {"l", "/mnt/vendor/nvcfg/sensor/als_cali.json", "Delete Lsensor cali file success!\n",
       "Lsensor cali file not exisit!\n"},
      {"p", "/mnt/vendor/nvcfg/sensor/ps_cali.json", "Delete Psensor cali file success!\n",
       "Psensor cali file not exisit!\n"},
  };
  for (const Case& c : cases) {
    sim::Phone phone;
    // A second file in the same folder shows that only the chosen letter's file is removed.
    phone.WriteFile(c.path, "{}\n");
    phone.WriteFile("/mnt/vendor/nvcfg/sensor/other.json", "{}\n");
    sim::RunResult run = phone.Run({"calibrix", "-w", "rmconfig", "-t", c.type});
    EXPECT_EQ(run.out, c.deleted) << c.type;
    EXPECT_EQ(run.status, 0) << c.type;
    EXPECT_FALSE(phone.FileExists(c.path)) << c.type;
    EXPECT_TRUE(phone.FileExists("/mnt/vendor/nvcfg/sensor/other.json")) << c.type;

    // The second run finds the file gone and reports that instead. It still ends with status 0.
    run = phone.Run({"calibrix", "-w", "rmconfig", "-t", c.type});
    EXPECT_EQ(run.out, c.missing) << c.type;
    EXPECT_EQ(run.status, 0) << c.type;
  }
}

TEST(CalibrixFactory, SendsTheFlagOfOptionF) {
  struct Case {
    Args flag_args;
    std::string word;
  } cases[] = {{{}, "0"}, {{"-f", "1"}, "1"}, {{"-f", "0"}, "0"}, {{"-f", "2"}, "0"}, {{"-f", "1x"}, "1"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.flag_args));
    std::unique_ptr<sim::Phone> phone =
        Check({.argv = Tool(Join({{"-w", "factory"}, c.flag_args})),
               .out = "factory flag = " + c.word + "\nSuccess set factory flag = " + c.word + "\n",
               .steps = Steps{"FACTORY_FLAG_SET " + c.word}});
    // The driver keeps the word it received, so a later read of the state shows the flag that was
    // set.
    EXPECT_EQ(phone->drivers().State("als_ps.factory_flag"), c.word);
  }
}

TEST(CalibrixFactory, ARefusedFlagEndsWithTheRequestsResultAsLow8Bits) {
  const Args set_flag = {"calibrix", "-w", "factory", "-f", "1"};
  // The exit status is the low 8 bits of the request's result: -1 gives 255, -2 gives 254, and -22
  // gives 256 − 22 = 234. A scenario that names only an errno makes the request return -1.
  const sim::PhoneCase cases[] = {
      {.scenario = "fail FACTORY_FLAG_SET errno 5",
       .argv = set_flag,
       .out = "factory flag = 1\nset_factory_flag: set_factory_flag err: -1\nset factory flag fail\n",
       .status = 255},
      {.scenario = "fail FACTORY_FLAG_SET errno 5 result -2",
       .argv = set_flag,
       .out = "factory flag = 1\nset_factory_flag: set_factory_flag err: -2\nset factory flag fail\n",
       .status = 254},
      {.scenario = "fail FACTORY_FLAG_SET errno 22 result -22",
       .argv = set_flag,
       .out = "factory flag = 1\nset_factory_flag: set_factory_flag err: -22\nset factory flag fail\n",
       .status = 234},
  };
  for (const sim::PhoneCase& c : cases) Check(c);
}

TEST(CalibrixFactory, MissingNodeIsReportedAndEndsWith255) {
  std::unique_ptr<sim::Phone> phone =
      Check({.scenario = "absent /dev/als_ps",
             .argv = {"calibrix", "-w", "factory", "-f", "1"},
             .out = "factory flag = 1\n"
                    "alsps_open: Couldn't open als_ps (No such file or directory)"
                    "set_factory_flag: open als_ps fail (No such file or directory)"
                    "set factory flag fail\n",
             .status = 255});
  // The open failure is logged at priority 6, while the lines shown normally go at priority 3.
  EXPECT_TRUE(Logged(*phone, 6, "set_factory_flag: open als_ps fail (No such file or directory)"));
}

}  // namespace
}  // namespace calibrix_test
