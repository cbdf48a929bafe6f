// Property functions on the simulated phone: the platform's get/set
// semantics, and one store shared by every process of the phone.
#include <gtest/gtest.h>

#include <stdio.h>

#include <filesystem>
#include <string>

#include "sim/phone.h"

namespace {

struct PropertyCase {
  const char* what;
  std::vector<std::string> steps;  // property_probe arguments
  std::string out;
};

TEST(PlatformProperties, GetAndSetFollowThePlatform) {
  const std::string longest(91, 'v'), too_long(92, 'v');
  // Keys up to 255 characters, whatever the store's temporary names.
  const std::string long_key = "vendor.t." + std::string(246, 'k'), too_long_key = long_key + "k";
  const PropertyCase cases[] = {
      {"absent with a default", {"getd", "vendor.t.absent", "dflt"}, "4 [dflt]\n"},
      {"absent without a default", {"get", "vendor.t.absent"}, "0 []\n"},
      {"empty value gives the default",
       {"set", "vendor.t.empty", "", "getd", "vendor.t.empty", "dflt", "get", "vendor.t.empty"},
       "0\n4 [dflt]\n0 []\n"},
      {"result is the value's length",
       {"set", "vendor.t.mode", "12", "getd", "vendor.t.mode", "dflt"},
       "0\n2 [12]\n"},
      {"latest value wins",
       {"set", "vendor.t.x", "one", "set", "vendor.t.x", "three", "get", "vendor.t.x"},
       "0\n0\n5 [three]\n"},
      {"91 characters are kept", {"set", "vendor.t.long", longest, "get", "vendor.t.long"},
       "0\n91 [" + longest + "]\n"},
      {"92 characters are refused, old value kept",
       {"set", "vendor.t.long", "short", "set", "vendor.t.long", too_long, "get", "vendor.t.long"},
       "0\n-1\n5 [short]\n"},
      {"ro. is set once",
       {"set", "ro.t.serial", "first", "set", "ro.t.serial", "second", "get", "ro.t.serial"},
       "0\n-1\n5 [first]\n"},
      {"a 255-character key is kept", {"set", long_key, "v", "get", long_key}, "0\n1 [v]\n"},
      {"a 256-character key is refused",
       {"set", too_long_key, "v", "getd", too_long_key, "dflt"},
       "-1\n4 [dflt]\n"},
      {"bad keys are refused and read as the default",
       {"set", "../x", "v", "set", "", "v", "set", "a/b", "v", "set", ".hidden", "v", "getd", "../x",
        "dflt", "getd", "a/b", "dflt"},
       "-1\n-1\n-1\n-1\n4 [dflt]\n4 [dflt]\n"},
  };
  for (const PropertyCase& c : cases) {
    sim::Phone phone;
    std::vector<std::string> argv = {"property_probe"};
    argv.insert(argv.end(), c.steps.begin(), c.steps.end());
    auto run = phone.Run(argv);
    EXPECT_EQ(run.status, 0) << c.what << ": " << run.err;
    EXPECT_EQ(run.out, c.out) << c.what;
  }
}

TEST(PlatformProperties, BadKeysLeaveNothingOutsideTheStore) {
  sim::Phone phone;
  auto run = phone.Run({"property_probe", "set", "../escaped", "v", "set", "a/b", "v"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "-1\n-1\n");
  EXPECT_FALSE(std::filesystem::exists(phone.state_dir() + "/escaped"));
  EXPECT_FALSE(std::filesystem::exists(phone.state_dir() + "/properties/a"));
}

TEST(PlatformProperties, OneStoreForEveryProcessOfThePhone) {
  sim::Phone phone;
  ASSERT_EQ(phone.Run({"property_probe", "set", "persist.vendor.t.flag", "1"}).out, "0\n");
  // Another process, and the phone's own side, see the value.
  EXPECT_EQ(phone.Run({"property_probe", "get", "persist.vendor.t.flag"}).out, "1 [1]\n");
  EXPECT_EQ(phone.GetProperty("persist.vendor.t.flag"), "1");

  // What the rest of the phone sets, a program reads.
  phone.SetProperty("vendor.t.from_phone", "ready");
  EXPECT_EQ(phone.Run({"property_probe", "get", "vendor.t.from_phone"}).out, "5 [ready]\n");

  // A fresh phone starts without them.
  sim::Phone other;
  EXPECT_EQ(other.Run({"property_probe", "get", "persist.vendor.t.flag"}).out, "0 []\n");
}

// Setters that all find the key unset, then all write, would each be told
// 0; the store must let exactly one of them create it.
TEST(PlatformProperties, ExactlyOneOfConcurrentReadOnlySettersWins) {
  sim::Phone phone;
  auto run = phone.Run({"property_probe", "ro-race", "16", "50"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "rounds 50 wrong 0\n");
}

TEST(PlatformProperties, ReadersNeverSeeAHalfWrittenValue) {
  sim::Phone phone;
  auto run = phone.Run({"property_probe", "race", "vendor.t.race", "3000"});
  ASSERT_EQ(run.status, 0) << run.err;
  int torn = -1, changes = -1;
  ASSERT_EQ(sscanf(run.out.c_str(), "torn %d changes %d", &torn, &changes), 2) << run.out;
  EXPECT_EQ(torn, 0);
  EXPECT_GT(changes, 0) << "the writer never ran while the reader read";
}

TEST(PlatformProperties, NoPhoneMeansDefaultsAndRefusedWrites) {
  sim::Phone phone;  // only for its sandbox; the program is told there is no phone
  auto run = phone.Run({"env", "-u", "PHONESIM_STATE", sim::BuildDir() + "/bin/property_probe",
                        "set", "vendor.t.x", "1", "getd", "vendor.t.x", "dflt"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "-1\n4 [dflt]\n");
  EXPECT_FALSE(phone.HasProperty("vendor.t.x"));
}

}  // namespace
