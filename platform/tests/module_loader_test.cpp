// Hardware-module loader on the simulated phone: finds a module by id and
// variant, in HAL_MODULE_PATH or the phone's module directory, and refuses a
// record with the wrong tag or id. The modules are built beside this test
// (PLATFORM_TEST_MODULE_DIR): platformtest.default.so, platformtest.board.so,
// platformtest.second.default.so, badtag.default.so (tag of a device record)
// and badid.default.so (id "other").
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "sim/phone.h"

namespace {

const std::string kModulePath = std::string("HAL_MODULE_PATH=") + PLATFORM_TEST_MODULE_DIR;

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(PlatformModuleLoader, FindsTheModuleAndChecksItsRecord) {
  struct Case {
    const char* what;
    std::vector<std::string> argv;
    std::string properties;  // "key=value", or empty
    std::string out;
  };
  const Case cases[] = {
      {"default variant", {"platformtest"}, "", "result 0\nname default module dso set\n"},
      {"variant of its own property", {"platformtest"}, "ro.hardware.platformtest=board",
       "result 0\nname board module dso set\n"},
      {"variant of the board", {"platformtest"}, "ro.hardware=board",
       "result 0\nname board module dso set\n"},
      {"variant without a file falls back", {"platformtest"}, "ro.hardware=nosuchboard",
       "result 0\nname default module dso set\n"},
      {"variant that is a path is ignored", {"platformtest"},
       "ro.hardware.platformtest=../hal/platformtest.board", "result 0\nname default module dso set\n"},
      {"class and instance", {"platformtest", "second"}, "", "result 0\nname second instance dso set\n"},
      {"instance without a file", {"platformtest", "third"}, "", "result -2\n"},
      {"wrong tag", {"badtag"}, "", "result -22\n"},
      {"wrong id", {"badid"}, "", "result -22\n"},
      {"no module", {"nosuchmodule"}, "", "result -2\n"},
      {"id that is a path", {"../hal/platformtest"}, "", "result -22\n"},
  };
  for (const Case& c : cases) {
    sim::Phone phone;
    if (!c.properties.empty()) {
      size_t equals = c.properties.find('=');
      phone.SetProperty(c.properties.substr(0, equals), c.properties.substr(equals + 1));
    }
    std::vector<std::string> argv = {"module_probe"};
    argv.insert(argv.end(), c.argv.begin(), c.argv.end());
    sim::RunOptions options;
    options.env = {kModulePath};
    auto run = phone.Run(argv, options);
    EXPECT_EQ(run.status, 0) << c.what << ": " << run.err;
    EXPECT_EQ(run.out, c.out) << c.what;
  }
}

TEST(PlatformModuleLoader, FindsModulesInThePhonesOwnDirectory) {
  sim::Phone phone;
  EXPECT_EQ(phone.Run({"module_probe", "platformtest"}).out, "result -2\n");
  phone.WriteFile("/vendor/lib64/hw/platformtest.default.so",
                  Slurp(std::string(PLATFORM_TEST_MODULE_DIR) + "/platformtest.default.so"));
  EXPECT_EQ(phone.Run({"module_probe", "platformtest"}).out,
            "result 0\nname default module dso set\n");

  // A variant's file that is no shared library is refused, not skipped.
  phone.WriteFile("/vendor/lib64/hw/platformtest.broken.so", "not a library\n");
  phone.SetProperty("ro.hardware", "broken");
  EXPECT_EQ(phone.Run({"module_probe", "platformtest"}).out, "result -22\n");
}

}  // namespace
