// The calibrix command line on the phone: options, verbs, the files of
// rmconfig, the factory flag and the exit-status rule.
#include <gtest/gtest.h>
#include <stdio.h>

#include "phone_helpers.h"

namespace calibrix_test {
namespace {

using Args = std::vector<std::string>;

Args Calibrix(Args args) {
  args.insert(args.begin(), "calibrix");
  return args;
}

TEST(CalibrixCommandLine, RunsThatDoNothingEndWithStatusZero) {
  struct Case {
    Args args;
    std::string out;
  } cases[] = {
      {{}, "wrong argments,please check your command! \n"},
      {{"-w", "bogus", "-t", "p"}, "wrong argments,please check your command! \n"},
      {{"-w", "measur", "-t", "p"}, "wrong argments,please check your command! \n"},
      {{"-q", "-w", "measure", "-t", "p"}, "\ntest: Ignoring unknown option ?\n"},
      {{"-w", "measure", "-t"}, "\ntest: Ignoring unknown option ?\n"},
      {{"-w", "getconfig", "-t", "m"}, "unknown type!"},
      {{"-w", "getconfig", "-t", "y"}, "unknown type!"},
      {{"-w", "rmconfig", "-t", "s"}, "unknown type!"},
      {{"-w", "measure", "-t", "b"}, "unknown type!"},
      {{"-w", "measure"}, "unknown type!"},
      {{"-w", "calibration", "-t", "y"}, "unknown type!\n"},
  };
  for (const Case& c : cases) {
    sim::Phone phone;
    sim::RunResult run = phone.Run(Calibrix(c.args));
    std::string label = ::testing::PrintToString(c.args);
    EXPECT_EQ(run.out, c.out) << label;
    EXPECT_EQ(run.status, 0) << label;
    EXPECT_TRUE(phone.Trace().empty()) << label;
  }
}

TEST(CalibrixCommandLine, ShownLinesAreLoggedWithTheirLineEnd) {
  sim::Phone phone;
  phone.Run({"calibrix", "-s", "-w", "getconfig", "-t", "m"});
  std::vector<std::string> messages;
  for (const sim::LogEntry& entry : phone.Log()) {
    EXPECT_EQ(entry.tag, "calibrix");
    EXPECT_EQ(entry.priority, 3) << entry.message;
    messages.push_back(entry.message);
  }
  EXPECT_EQ(messages, (std::vector<std::string>{"debug mode open\n", "get config of type:m\n",
                                                "unknown type!"}));
  phone.ClearLog();
  phone.Run({"calibrix"});
  ASSERT_EQ(phone.Log().size(), 1u);
  EXPECT_EQ(phone.Log()[0].message, "wrong argments,please check your command! \n");
}

TEST(CalibrixCommandLine, OnlyTheFirstLetterOfTheTypeAndTheVerbsBeginningCount) {
  sim::Phone phone;
  sim::RunResult run = phone.Run({"calibrix", "-w", "measurement", "-t", "gyro"});
  EXPECT_EQ(run.out, "0.000,0.000,9.807\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(TraceSteps(phone), (Steps{"ACC_SET_POWER 1", "pause 0.2",
                                      "ACC_READ_TEXT -> 0 0 264f", "ACC_SET_POWER 0"}));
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
    phone.WriteFile(c.path, "{}\n");
    phone.WriteFile("/mnt/vendor/nvcfg/sensor/other.json", "{}\n");
    sim::RunResult run = phone.Run({"calibrix", "-w", "rmconfig", "-t", c.type});
    EXPECT_EQ(run.out, c.deleted) << c.type;
    EXPECT_EQ(run.status, 0) << c.type;
    EXPECT_FALSE(phone.FileExists(c.path)) << c.type;
    EXPECT_TRUE(phone.FileExists("/mnt/vendor/nvcfg/sensor/other.json")) << c.type;

    run = phone.Run({"calibrix", "-w", "rmconfig", "-t", c.type});
    EXPECT_EQ(run.out, c.missing) << c.type;
    EXPECT_EQ(run.status, 0) << c.type;
  }
}

TEST(CalibrixFactory, SendsTheFlagOfOptionF) {
  struct Case {
    Args flag_args;
    int word;
  } cases[] = {{{}, 0}, {{"-f", "1"}, 1}, {{"-f", "0"}, 0}, {{"-f", "2"}, 0}, {{"-f", "1x"}, 1}};
  for (const Case& c : cases) {
    sim::Phone phone;
    Args args = {"-w", "factory"};
    args.insert(args.end(), c.flag_args.begin(), c.flag_args.end());
    sim::RunResult run = phone.Run(Calibrix(args));
    std::string w = std::to_string(c.word);
    std::string label = ::testing::PrintToString(c.flag_args);
    EXPECT_EQ(run.out, "factory flag = " + w + "\nSuccess set factory flag = " + w + "\n") << label;
    EXPECT_EQ(run.status, 0) << label;
    EXPECT_EQ(TraceSteps(phone), (Steps{"FACTORY_FLAG_SET " + w})) << label;
    EXPECT_EQ(phone.drivers().State("als_ps.factory_flag"), w) << label;
  }
}

TEST(CalibrixFactory, ARefusedFlagEndsWithTheRequestsResultAsLow8Bits) {
  struct Case {
    std::string scenario;
    int status;
  } cases[] = {
      {"fail FACTORY_FLAG_SET errno 5", 255},
      {"fail FACTORY_FLAG_SET errno 5 result -2", 254},
      {"fail FACTORY_FLAG_SET errno 22 result -22", 234},
  };
  for (const Case& c : cases) {
    sim::Phone phone;
    phone.drivers().Script(c.scenario);
    sim::RunResult run = phone.Run({"calibrix", "-w", "factory", "-f", "1"});
    EXPECT_EQ(run.out, "factory flag = 1\nset_factory_flag: set_factory_flag err: " +
                           std::to_string(c.status - 256) + "\nset factory flag fail\n")
        << c.scenario;
    EXPECT_EQ(run.status, c.status) << c.scenario;
  }
}

TEST(CalibrixFactory, MissingNodeIsReportedAndEndsWith255) {
  sim::Phone phone;
  phone.drivers().Script("absent /dev/als_ps");
  sim::RunResult run = phone.Run({"calibrix", "-w", "factory", "-f", "1"});
  EXPECT_EQ(run.out,
            "factory flag = 1\n"
            "alsps_open: Couldn't open als_ps (No such file or directory)"
            "set_factory_flag: open als_ps fail (No such file or directory)"
            "set factory flag fail\n");
  EXPECT_EQ(run.status, 255);
  bool reported = false;
  for (const sim::LogEntry& entry : phone.Log())
    if (entry.message == "set_factory_flag: open als_ps fail (No such file or directory)")
      reported = entry.priority == 6;
  EXPECT_TRUE(reported);
}

TEST(CalibrixExports, ProgramExportsItsPlainNames) {
  std::string command = "nm -D --defined-only " + Program("calibrix");
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string symbols;
  char line[512];
  while (fgets(line, sizeof line, pipe) != nullptr) symbols += line;
  ASSERT_EQ(pclose(pipe), 0);
  for (const char* name :
       {" T gsensor_read_nvram\n", " T gsensor_write_nvram\n", " T gsensor_close\n",
        " T msensor_close\n", " T gsensor_start_static_calibration\n"})
    EXPECT_NE(symbols.find(name), std::string::npos) << name << symbols;
  // Internal routines stay inside the program.
  EXPECT_EQ(symbols.find("Get_data"), std::string::npos) << symbols;
  EXPECT_EQ(symbols.find(" read_nvram\n"), std::string::npos) << symbols;
}

}  // namespace
}  // namespace calibrix_test
