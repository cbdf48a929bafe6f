// Where the file service finds the phone's paths: its own trees in its
// state directory, links followed as the phone follows them.
#include "phone_files.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace sim::adb {
namespace {

// Builds a private state tree, adds links the way a phone's shell makes them, and checks the phone
// path, host path and writability that each path resolves to.
TEST(AdbPhoneFiles, ResolvesPathsAndLinksInsideThePhone) {
  // mkdtemp fills in the six X's in place, so pattern ends up holding the new directory's name.
  char pattern[] = "/tmp/adb-files.XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  std::string state = pattern;
  fs::create_directories(state + "/data/local/tmp");
  fs::create_directories(state + "/vendor/bin");
  fs::create_directories(state + "/mnt/vendor/nvcfg");
  // Links as a phone's shell makes them: absolute ones mean the phone's root.
  ASSERT_EQ(symlink("/vendor/bin", (state + "/data/local/tmp/bin").c_str()), 0);
  // From the link's own directory, data/local/tmp, three ".." reach the phone's root, so "up"
  // means /mnt/vendor.
  ASSERT_EQ(symlink("../../../mnt/vendor", (state + "/data/local/tmp/up").c_str()), 0);
  // Seven ".." climb further than the phone's root, yet the table expects /etc on the phone,
  // mapped to the host's /etc and not writable.
  ASSERT_EQ(symlink("../../../../../../../etc", (state + "/data/local/tmp/out").c_str()), 0);
  // A link that names itself, used below to get ELOOP.
  ASSERT_EQ(symlink("loop", (state + "/data/local/tmp/loop").c_str()), 0);

  struct Case {
    const char* path;
    bool follow_last;
    // The normal phone path: a trailing slash is dropped and followed links are replaced by their
    // targets.
    const char* phone;
    const char* host;  // "$" stands for the state directory
    bool writable;
  } cases[] = {
      {"/vendor/bin/fw.bin", true, "/vendor/bin/fw.bin", "$/vendor/bin/fw.bin", true},
      {"/mnt/vendor/nvcfg/", true, "/mnt/vendor/nvcfg", "$/mnt/vendor/nvcfg", true},
      {"/data/../../vendor/x", true, "/vendor/x", "$/vendor/x", true},
      {"/data/local/tmp/bin/tool", true, "/vendor/bin/tool", "$/vendor/bin/tool", true},
      {"/data/local/tmp/bin", false, "/data/local/tmp/bin", "$/data/local/tmp/bin", true},
      {"/data/local/tmp/up/nvcfg", true, "/mnt/vendor/nvcfg", "$/mnt/vendor/nvcfg", true},
      {"/data/local/tmp/out/passwd", true, "/etc/passwd", "/etc/passwd", false},
      {"/etc/hosts", true, "/etc/hosts", "/etc/hosts", false},
      {"/system/bin/getprop", true, "/system/bin/getprop", nullptr, false},
      {"/system/etc/hosts", true, "/system/etc/hosts", "", false},
      {"/", true, "/", "/", false},
  };
  for (const Case& c : cases) {
    PhoneFile file;
    ASSERT_EQ(ResolvePhonePath(state, c.path, c.follow_last, &file), 0) << c.path;
    EXPECT_EQ(file.phone, c.phone) << c.path;
    EXPECT_EQ(file.writable, c.writable) << c.path;
    // A null host leaves the host path unchecked, as for /system/bin/getprop.
    if (c.host == nullptr) continue;
    std::string host = c.host;
    // Only a leading "$" is replaced, so an empty expectation stays empty and must match an empty
    // host path.
    if (!host.empty() && host[0] == '$') host = state + host.substr(1);
    EXPECT_EQ(file.host, host) << c.path;
  }
  PhoneFile file;
  EXPECT_EQ(ResolvePhonePath(state, "/data/local/tmp/loop", true, &file), ELOOP);
  // The length 9 keeps the embedded NUL, and such a path is refused with EINVAL.
  EXPECT_EQ(ResolvePhonePath(state, std::string("/data/a\0b", 9), true, &file), EINVAL);
  // remove_all deletes the links themselves without following them, so nothing outside the state
  // directory goes.
  fs::remove_all(state);
}

}  // namespace
}  // namespace sim::adb
