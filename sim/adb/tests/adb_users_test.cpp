// Who an adb shell is, by the phone's build type, through the real adb
// client: the shell user (uid 2000) on user and userdebug builds until
// `adb root`, root on eng builds. What the shell user pushes or makes is
// its own; NVRAM is root's alone.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "adb_testing.h"
#include "sim/phone.h"

namespace sim::adb {
namespace {

const char kShellId[] =
    "uid=2000(shell) gid=2000(shell) groups=2000(shell),1004(input),1007(log),1011(adb),1015(sdcard_rw),"
    "1028(sdcard_r),3003(inet),3006(net_bw_stats),3009(readproc)\n";
const char kRootId[] = "uid=0(root) gid=0(root) groups=0(root)\n";

struct Shell {
  const AdbHost& host;
  std::string serial;
  Captured operator()(const std::string& command) const { return host.On(serial, {"shell", command}); }
  Captured Adb(const std::vector<std::string>& args) const { return host.On(serial, args); }
};

// A file of the host's to push: the client's own home holds it.
std::string FileToPush(const AdbHost& host) {
  std::string local = host.home() + "/file";
  std::ofstream(local) << "pushed\n";
  return local;
}

// As whoever the phone's adb shell is now: who `id` and `whoami` say, who
// owns what it makes and pushes to /sdcard and /data/local/tmp, and whether
// NVRAM takes a write (from the shell and by push).
void ExpectShellIs(const Shell& shell, bool root, const std::string& local_file, const std::string& label) {
  SCOPED_TRACE(label);
  EXPECT_EQ(shell("id").out, root ? kRootId : kShellId);
  EXPECT_EQ(shell("whoami").out, root ? "root\n" : "shell\n");
  const std::string owner = root ? "0\n" : "2000\n";
  for (const std::string dir : {"/sdcard", "/data/local/tmp"}) {
    Captured made = shell("echo made > " + dir + "/made-" + label + " && stat -c %u " + dir + "/made-" + label);
    EXPECT_EQ(made.out, owner) << dir << ": " << made.err;
    Captured pushed = shell.Adb({"push", local_file, dir + "/pushed-" + label});
    EXPECT_EQ(pushed.status, 0) << dir << ": " << pushed.err;
    EXPECT_EQ(shell("stat -c %u " + dir + "/pushed-" + label).out, owner) << dir;
  }
  Captured written = shell("echo 1 > /mnt/vendor/nvcfg/sensor/written-" + label + " && echo written");
  Captured pushed = shell.Adb({"push", local_file, "/mnt/vendor/nvcfg/sensor/pushed-" + label});
  if (root) {
    EXPECT_EQ(written.out, "written\n") << written.err;
    EXPECT_EQ(pushed.status, 0) << pushed.err;
  } else {
    EXPECT_EQ(written.out, "");
    EXPECT_NE(written.err.find("Permission denied"), std::string::npos) << written.err;
    EXPECT_NE(pushed.status, 0);
    EXPECT_NE((pushed.out + pushed.err).find("Permission denied"), std::string::npos) << pushed.out << pushed.err;
    EXPECT_EQ(shell("ls /mnt/vendor/nvcfg/sensor | grep -e -" + label).out, "");
  }
}

TEST(AdbUsers, TheBuildTypeDecidesWhoAShellIs) {
  SKIP_WITHOUT_ADB();
  const struct {
    const char* type;
    bool root;
  } cases[] = {{"user", false}, {"userdebug", false}, {"eng", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    std::string why;
    if (!c.root && !CanMapPhoneUsers(&why)) {
      // Never a shell that is root by mistake: the phone is not served.
      ProfileFile profile(std::string("ro.build.type=") + c.type + "\n");
      char pattern[] = "/tmp/users-state.XXXXXX";
      ASSERT_NE(mkdtemp(pattern), nullptr);
      Captured serve = RunHost({PhonesimPath(), "--state", pattern, "--fast", "serve", "--profile", profile.path()});
      EXPECT_NE(serve.status, 0);
      EXPECT_NE(serve.err.find("/etc/subuid"), std::string::npos) << serve.err;
      RemovePhoneState(pattern);
      continue;
    }
    ConnectedPhone phone(c.type);
    ExpectShellIs(Shell{phone.host, phone.address()}, c.root, FileToPush(phone.host), c.type);
    // The testbed's own hands stay root's on every phone.
    EXPECT_EQ(RunHost({PhonesimPath(), "--state", phone.served().state_dir(), "--", "id"}).out, kRootId);
  }
}

TEST(AdbUsers, AdbRootAndUnrootChangeWhoAUserdebugShellIs) {
  SKIP_WITHOUT_ADB();
  SKIP_WITHOUT_PHONE_USERS();
  ConnectedPhone phone("userdebug");
  const std::string local = FileToPush(phone.host);
  Shell shell{phone.host, phone.address()};
  ExpectShellIs(shell, false, local, "before");
  EXPECT_EQ(shell.Adb({"root"}).out, "restarting adbd as root\n");
  phone.host.WaitFor(phone.address(), "device");
  ExpectShellIs(shell, true, local, "root");
  EXPECT_EQ(shell.Adb({"unroot"}).out, "restarting adbd as non root\n");
  phone.host.WaitFor(phone.address(), "device");
  ExpectShellIs(shell, false, local, "unroot");
}

// The launcher signals the shell user's commands as it does root's: a
// signal ends one, and so does its client going.
TEST(AdbUsers, TheShellUsersCommandsTakeSignals) {
  SKIP_WITHOUT_PHONE_USERS();
  ProfileFile profile("ro.build.type=user\n");
  ServedForTest served({"--fast", "serve", "--profile", profile.path(), "--boot-time", "0"});
  // Each says who it is once it runs (a signal sent sooner could find no
  // process group yet), then waits for input that never comes.
  int in[2];
  ASSERT_EQ(pipe2(in, O_CLOEXEC), 0);
  auto start = [&served, &in](int* out) {
    int ends[2];
    EXPECT_EQ(pipe2(ends, O_CLOEXEC), 0);
    ServedCommand command{{"sh", "-c", "id -u; exec cat"}, {}, "/", in[0], ends[1], 2, false, "shell"};
    ServedPhone::Process process = served.phone().Start(command);
    close(ends[1]);
    *out = ends[0];
    return process;
  };
  auto said = [](int out) {
    std::string text;
    char c;
    while (text.find('\n') == std::string::npos && read(out, &c, 1) == 1) text += c;
    return text;
  };
  int out = -1;
  ServedPhone::Process signalled = start(&out);
  EXPECT_EQ(said(out), "2000\n");
  signalled.Signal(SIGTERM);
  EXPECT_EQ(signalled.Wait(), 128 + SIGTERM);
  close(out);
  // One whose client goes: its output ends once it is killed.
  {
    ServedPhone::Process abandoned = start(&out);
    EXPECT_EQ(said(out), "2000\n");
  }
  char rest[64];
  EXPECT_EQ(read(out, rest, sizeof rest), 0);
  close(out);
  close(in[0]);
  close(in[1]);
}

TEST(AdbUsers, TheShellUsersFilesAreOfIdsOfNobodyOnTheHostAndGoWithTheState) {
  SKIP_WITHOUT_ADB();
  SKIP_WITHOUT_PHONE_USERS();
  ConnectedPhone phone("user");
  Shell shell{phone.host, phone.address()};
  const std::string state = phone.served().state_dir();
  // A tree of the shell user's that only it may enter.
  const std::string make_tree =
      "mkdir -p /data/local/tmp/deep/er && echo x > /data/local/tmp/deep/er/f && "
      "chmod 0500 /data/local/tmp/deep/er /data/local/tmp/deep";
  ASSERT_EQ(shell(make_tree).status, 0);
  struct stat about;
  ASSERT_EQ(stat((state + "/data/local/tmp/deep/er/f").c_str(), &about), 0);
  // Neither the caller's ids nor the host's own 2000.
  EXPECT_NE(about.st_uid, getuid());
  EXPECT_NE(about.st_uid, 2000u);
  EXPECT_NE(about.st_gid, getgid());
  EXPECT_NE(about.st_gid, 2000u);
  // A served phone's reset wipes it; the state's removal takes it too.
  Captured reset = RunHost({PhonesimPath(), "--state", state, "reset"});
  EXPECT_EQ(reset.status, 0) << reset.err;
  EXPECT_FALSE(std::filesystem::exists(state + "/data/local/tmp/deep"));
  ASSERT_EQ(shell(make_tree).status, 0);
  ASSERT_EQ(RunHost({PhonesimPath(), "--state", state, "stop"}).status, 0);
  reset = RunHost({PhonesimPath(), "--state", state, "reset"});
  EXPECT_EQ(reset.status, 0) << reset.err;
  EXPECT_FALSE(std::filesystem::exists(state));
}

}  // namespace
}  // namespace sim::adb
