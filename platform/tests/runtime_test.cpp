// Native-method registration from a real JVM: a test library's JNI_OnLoad
// registers through the runtime stand-in on a class of the running program.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/phone.h"

namespace {

// The phone's java; in the sanitizer build the sanitizer runtime is loaded
// ahead of the phone's preloads and the VM keeps its own fault handling.
sim::RunResult RunJvm(sim::Phone& phone, const std::string& which) {
  std::vector<std::string> argv = {sim::PhoneJava(), "-XX:-UsePerfData",
                                   "-Djava.library.path=" + sim::BuildDir() + "/lib", "-cp",
                                   PLATFORM_TEST_RUNTIME_JAR, "platformtest.RegisterProbe"};
#ifdef PLATFORM_TEST_ASAN_RUNTIME
  argv.insert(argv.begin(), {"sh", "-c",
                             "LD_PRELOAD=\"$0:$LD_PRELOAD\" "
                             "ASAN_OPTIONS=\"$ASAN_OPTIONS:detect_leaks=0:handle_segv=0\" exec \"$@\"",
                             PLATFORM_TEST_ASAN_RUNTIME});
#endif
  sim::RunOptions options;
  options.env = {"REGISTER_CASE=" + which};
  return phone.Run(argv, options);
}

TEST(PlatformRuntime, RegistersOnAMatchingClass) {
  sim::Phone phone;
  auto run = RunJvm(phone, "match");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "register 0 pending 0\nload ok\nadd 42\n");
  EXPECT_TRUE(phone.Log().empty());
}

TEST(PlatformRuntime, RefusesWhatTheClassDoesNotHave) {
  struct Case {
    const char* which;
    std::string message;  // the runtime's error entry, or empty for none
  };
  const Case cases[] = {
      {"missing-class", "Native registration unable to find class 'platformtest/Absent'"},
      {"missing-method", "RegisterNatives failed for 'platformtest/Target'"},
      {"wrong-signature", "RegisterNatives failed for 'platformtest/Target'"},
      {"no-environment", ""},
  };
  for (const Case& c : cases) {
    sim::Phone phone;
    auto run = RunJvm(phone, c.which);
    EXPECT_EQ(run.status, 0) << c.which << ": " << run.err;
    // Negative, no Java exception left behind, and nothing registered.
    EXPECT_EQ(run.out, "register -1 pending 0\nload ok\nadd unlinked\n") << c.which;
    auto log = phone.Log();
    if (c.message.empty()) {
      EXPECT_TRUE(log.empty()) << c.which;
      continue;
    }
    ASSERT_EQ(log.size(), 1u) << c.which;
    EXPECT_EQ(log[0].tag, "AndroidRuntime");
    EXPECT_EQ(log[0].priority, 6);
    EXPECT_EQ(log[0].message, c.message);
  }
}

}  // namespace
