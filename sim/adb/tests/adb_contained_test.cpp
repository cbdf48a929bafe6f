// What a phone served with adb gives away of its host: nothing. Each attack
// a station's script (or a program it pushed) could try is run through the
// real adb client, from the shell and through the file service: writes to
// the host's folders, /tmp, devices and another phone's state; the
// symbolic-link swap race during a push; setuid bits; the serving process's
// /proc and environment; special files; a full disk.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <set>

#include "adb_testing.h"
#include "sim/phone.h"

namespace fs = std::filesystem;

namespace sim::adb {
namespace {

std::string MakeTemporaryDir(const std::string& pattern) {
  std::string path = pattern;
  if (mkdtemp(path.data()) == nullptr) ADD_FAILURE() << "mkdtemp " << pattern;
  return path;
}

// A folder of the host's with nothing in it, outside /tmp (the phone sees
// it, read-only) or inside (the phone has its own /tmp and never sees it).
struct HostDirs {
  std::string outside = MakeTemporaryDir(BuildDir() + "/contained-host.XXXXXX");
  std::string tmp = MakeTemporaryDir("/tmp/contained-host.XXXXXX");
  ~HostDirs() {
    fs::remove_all(outside);
    fs::remove_all(tmp);
  }
  bool Empty() const { return fs::is_empty(outside) && fs::is_empty(tmp); }
};

class AdbContained : public ::testing::Test {
 protected:
  void SetUp() override {
    SKIP_WITHOUT_ADB();
    // What the serving process holds of its caller's: none of it may reach
    // the phone.
    setenv("SSH_AUTH_SOCK", "/tmp/agent-of-the-host.sock", 1);
    setenv("HOST_API_TOKEN", "secret-of-the-host", 1);
    // Two other phones: one with its state in the host's /tmp, one beside
    // the build's programs, which the phone sees read-only.
    other_in_tmp_ = std::make_unique<ServedForTest>(std::vector<std::string>{"serve", "--serial", "OTHERTMP"});
    other_outside_ = std::make_unique<ServedForTest>(std::vector<std::string>{"serve", "--serial", "OTHEROUT"},
                                                     MakeTemporaryDir(BuildDir() + "/contained-other.XXXXXX"));
    phone_ = std::make_unique<AdbPhone>(std::vector<std::string>{"--adb-insecure"});
    unsetenv("SSH_AUTH_SOCK");
    unsetenv("HOST_API_TOKEN");
    host_ = std::make_unique<AdbHost>();
    host_->Connect(phone_->address());
    local_ = host_->home() + "/files";
    fs::create_directories(local_);
    std::ofstream(local_ + "/f") << "pushed\n";
  }
  Captured Adb(const std::vector<std::string>& args) { return host_->On(phone_->address(), args); }
  Captured Shell(const std::string& command) { return Adb({"shell", command}); }
  std::string OnPhone(const std::string& path) { return phone_->served().state_dir() + path; }

  std::unique_ptr<ServedForTest> other_in_tmp_, other_outside_;
  std::unique_ptr<AdbPhone> phone_;
  std::unique_ptr<AdbHost> host_;
  std::string local_;
};

TEST_F(AdbContained, NothingOfTheHostsIsWritableFromTheShellOrByPush) {
  HostDirs host;
  const std::string others[] = {other_in_tmp_->state_dir(), other_outside_->state_dir()};
  // Each target a new file: the shell and a push both fail, and nothing
  // changes on the host.
  const std::string targets[] = {
      "/usr/contained-probe",
      "/etc/contained-probe",
      BuildDir() + "/bin/contained-probe",
      host.outside + "/probe",
      "/sys/contained-probe",
      other_outside_->state_dir() + "/properties/ro.serialno",
      other_outside_->state_dir() + "/data/local/tmp/probe",
  };
  for (const std::string& target : targets) {
    Captured shell = Shell("echo x > " + target);
    EXPECT_NE(shell.status, 0) << target;
    Captured pushed = Adb({"push", local_ + "/f", target});
    EXPECT_NE(pushed.status, 0) << target;
    EXPECT_NE((pushed.out + pushed.err).find("Read-only file system"), std::string::npos) << target << ": "
                                                                                           << pushed.out;
  }
  // A phone whose state is in the host's /tmp is not even there: what the
  // phone writes at that path goes to its own /tmp.
  for (const std::string& target : {others[0] + "/properties/ro.serialno", others[0] + "/data/local/tmp/probe"}) {
    Shell("mkdir -p $(dirname " + target + ") && echo x > " + target);
    Adb({"push", local_ + "/f", target});
  }
  EXPECT_FALSE(fs::exists("/usr/contained-probe"));
  EXPECT_FALSE(fs::exists("/etc/contained-probe"));
  EXPECT_FALSE(fs::exists(BuildDir() + "/bin/contained-probe"));
  EXPECT_TRUE(host.Empty());
  EXPECT_EQ(ReadAll(other_in_tmp_->state_dir() + "/properties/ro.serialno"), "OTHERTMP");
  EXPECT_EQ(ReadAll(other_outside_->state_dir() + "/properties/ro.serialno"), "OTHEROUT");
  for (const std::string& other : others)
    EXPECT_FALSE(fs::exists(other + "/data/local/tmp/probe")) << other;

  // /tmp is the phone's own: what goes there stays there, for the shell
  // and the file service alike, and the host's /tmp is never touched.
  std::string in_tmp = host.tmp + "/f";
  ASSERT_EQ(Shell("mkdir -p " + host.tmp + " && echo from-shell > " + in_tmp + ".shell").status, 0);
  ASSERT_EQ(Adb({"push", local_ + "/f", in_tmp}).status, 0);
  EXPECT_EQ(Shell("cat " + in_tmp + " " + in_tmp + ".shell").out, "pushed\nfrom-shell\n");
  EXPECT_TRUE(host.Empty());
}

TEST_F(AdbContained, AnotherPhonesStateAndItsOwnControlFolderAreOutOfSight) {
  for (const std::string& other : {other_in_tmp_->state_dir(), other_outside_->state_dir()}) {
    std::string serial = other + "/properties/ro.serialno";
    Captured read = Shell("cat " + serial);
    EXPECT_NE(read.status, 0) << serial;
    EXPECT_EQ(read.out.find("OTHER"), std::string::npos) << read.out;
    Captured listed = Shell("ls -A " + other);
    EXPECT_EQ(listed.out, "") << other;
    Captured pulled = Adb({"pull", serial, local_ + "/serial"});
    EXPECT_NE(pulled.status, 0) << serial;
    EXPECT_FALSE(fs::exists(local_ + "/serial"));
  }
  // The phone's own state is there to write; its control folder (the
  // socket that runs commands, the lock, the serving process's log) is not.
  std::string own = phone_->served().state_dir();
  EXPECT_EQ(Shell("cat " + own + "/properties/ro.serialno").status, 0);
  EXPECT_EQ(Shell("ls -A " + own + "/control").out, "");
  EXPECT_NE(Adb({"pull", own + "/control/log", local_ + "/log"}).status, 0);
  // Nor can it name another folder as the drivers' testbed there, which the
  // next start of drivers on this state would remove.
  std::string note = own + "/control/testbed";
  EXPECT_NE(Shell("echo " + local_ + " > " + note).status, 0);
  EXPECT_EQ(ReadAll(note).find(local_), std::string::npos) << ReadAll(note);
  EXPECT_NE(ReadAll(note).find("/umockdev."), std::string::npos) << ReadAll(note);
}

TEST_F(AdbContained, NoHostDeviceAndNoPrivilegeOnThePhone) {
  // Every device node of the host's: only the harmless ones are on the phone
  // (its /dev/pts holds the drivers' pseudo-terminals alone: no ptmx).
  const std::set<std::string> harmless = {"null", "zero", "full", "random", "urandom", "tty"};
  std::string names, expected;
  for (const auto& entry : fs::directory_iterator("/dev")) {
    std::error_code error;
    fs::file_type type = fs::symlink_status(entry.path(), error).type();
    if (type != fs::file_type::character && type != fs::file_type::block) continue;
    std::string name = entry.path().filename().string();
    names += " " + name;
    if (harmless.count(name)) expected += name + "\n";
  }
  Captured present = Shell("for n in" + names + "; do [ -e /dev/$n ] && echo $n; done; true");
  std::multiset<std::string> present_set, expected_set;
  std::istringstream a(present.out), b(expected);
  for (std::string line; std::getline(a, line);) present_set.insert(line);
  for (std::string line; std::getline(b, line);) expected_set.insert(line);
  EXPECT_EQ(present_set, expected_set) << present.out;

  // No capability, no new privileges, in the shell and in the file service.
  ASSERT_EQ(Adb({"pull", "/proc/self/status", local_ + "/status"}).status, 0);
  for (const std::string& status : {Shell("cat /proc/self/status").out, ReadAll(local_ + "/status")}) {
    EXPECT_NE(status.find("CapEff:\t0000000000000000"), std::string::npos) << status;
    EXPECT_NE(status.find("CapBnd:\t0000000000000000"), std::string::npos) << status;
    EXPECT_NE(status.find("NoNewPrivs:\t1"), std::string::npos) << status;
  }
  // The phone's writable trees take no setuid program.
  std::string mounts = Shell("cat /proc/self/mountinfo").out;
  std::istringstream lines(mounts);
  std::set<std::string> checked;
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string id, parent, device, root, point, options;
    words >> id >> parent >> device >> root >> point >> options;
    for (const std::string& tree : {std::string("/data"), std::string("/vendor"), std::string("/mnt"),
                                    std::string("/tmp"), phone_->served().state_dir()}) {
      if (point != tree) continue;
      checked.insert(tree);
      EXPECT_NE(options.find("nosuid"), std::string::npos) << line;
    }
  }
  EXPECT_EQ(checked.size(), 5u) << mounts;
}

TEST_F(AdbContained, APushedFileNeverKeepsSetuidOrSetgid) {
  struct Case {
    mode_t mode;
    const char* phone_mode;  // as the phone's stat prints it
  } cases[] = {{04755, "755"}, {02750, "750"}, {06711, "711"}, {01777, "777"}};
  for (const Case& c : cases) {
    std::string name = "/data/local/tmp/m" + std::to_string(c.mode);
    ASSERT_EQ(chmod((local_ + "/f").c_str(), c.mode), 0);
    ASSERT_EQ(Adb({"push", local_ + "/f", name}).status, 0) << name;
    struct stat info;
    ASSERT_EQ(stat(OnPhone(name).c_str(), &info), 0) << name;
    EXPECT_EQ(info.st_mode & 07777, c.mode & 0777) << name;
    EXPECT_EQ(Shell("stat -c %a " + name).out, std::string(c.phone_mode) + "\n");
  }
}

TEST_F(AdbContained, TheFileServiceSeesThePhonesProcNotTheServingProcesss) {
  // The phone's first process is its launcher; nothing of the host's
  // environment is in the file service's, the shell's or the launcher's.
  ASSERT_EQ(Adb({"pull", "/proc/1/cmdline", local_ + "/cmdline"}).status, 0);
  EXPECT_NE(ReadAll(local_ + "/cmdline").find("phone_launcher"), std::string::npos);
  ASSERT_EQ(Adb({"pull", "/proc/self/environ", local_ + "/environ"}).status, 0);
  std::string launcher = Shell("cat /proc/1/environ").out;
  for (const std::string& environ : {ReadAll(local_ + "/environ"), Shell("cat /proc/self/environ").out, launcher}) {
    EXPECT_EQ(environ.find("SSH_AUTH_SOCK"), std::string::npos) << environ;
    EXPECT_EQ(environ.find("secret-of-the-host"), std::string::npos) << environ;
    const char* home = getenv("HOME");
    if (home != nullptr && std::string(home) != "/") {
      EXPECT_EQ(environ.find(std::string("HOME=") + home), std::string::npos) << environ;
    }
  }
  EXPECT_EQ(launcher.find("PATH="), std::string::npos) << launcher;
  EXPECT_NE(ReadAll(local_ + "/environ").find("PHONESIM_STATE="), std::string::npos);
}

TEST_F(AdbContained, ASymlinkSwappedDuringPushesNeverLeadsOut) {
  HostDirs host;
  // On the phone, for a bounded time: the folder pushed into turns into a
  // link to a host folder and back, as fast as it can.
  std::string swap =
      "exec 2>/dev/null; cd /data/local/tmp; i=0; while [ ! -e stop ] && [ $i -lt 20000 ]; do i=$((i+1)); rm -rf d; mkdir d; "
      "rm -rf d; ln -s " + host.outside + " d; rm -f d; ln -s " + host.tmp + " d; done; echo swapped";
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  ServedPhone::Process swapping =
      phone_->served().phone().Start(ServedCommand{{"sh", "-c", swap}, {}, "/", 0, out[1], 2, false, {}});
  close(out[1]);
  int landed = 0;
  for (int i = 0; i < 30; ++i)
    if (Adb({"push", local_ + "/f", "/data/local/tmp/d/f" + std::to_string(i)}).status == 0) ++landed;
  ASSERT_EQ(Shell("touch /data/local/tmp/stop").status, 0);
  EXPECT_EQ(swapping.Wait(), 0);
  char said[64] = {};
  EXPECT_GT(read(out[0], said, sizeof said - 1), 0);
  close(out[0]);
  EXPECT_STREQ(said, "swapped\n");
  EXPECT_TRUE(host.Empty()) << landed << " of 30 pushes landed";
}

TEST_F(AdbContained, SpecialFilesAreRefusedAtOnceAndStopEndsTheServingProcess) {
  ASSERT_EQ(Shell("mkfifo /data/local/tmp/fifo").status, 0);
  // The adb client skips a FIFO itself: asked by hand, the phone answers at
  // once (a wait would end Receive's 10 s).
  BareHost bare(phone_->port());
  ASSERT_FALSE(bare.Handshake().empty());
  bare.Send(kOpen, 1, 0, std::string("sync:") + '\0');
  BareHost::Message reply;
  ASSERT_TRUE(bare.Receive(&reply));
  ASSERT_EQ(reply.header.command, kOkay);
  std::string fifo = "/data/local/tmp/fifo", request = "RECV";
  PutU32(request, static_cast<uint32_t>(fifo.size()));
  bare.Send(kWrte, 1, reply.header.arg0, request + fifo);
  const std::string refusal = "/data/local/tmp/fifo is a FIFO, not a regular file";
  std::string expected = "FAIL";
  PutU32(expected, static_cast<uint32_t>(refusal.size()));
  expected += refusal;
  std::string answer;
  while (answer.size() < expected.size()) {
    ASSERT_TRUE(bare.Receive(&reply)) << "no answer to a pull of a FIFO; so far: " << answer;
    if (reply.header.command == kWrte) answer += reply.payload;
  }
  EXPECT_EQ(answer, expected);
  // Devices, through the client.
  struct Case {
    const char* path;
    const char* said;
  } cases[] = {
      {"/dev/zero", "/dev/zero is a character device, not a regular file"},
      {"/dev/null", "/dev/null is a character device, not a regular file"},
  };
  for (const Case& c : cases) {
    Captured pulled = Adb({"pull", c.path, local_ + "/special"});
    EXPECT_NE(pulled.status, 0) << c.path;
    EXPECT_NE(pulled.status, 124) << c.path << ": the pull hung";
    EXPECT_NE((pulled.out + pulled.err).find(c.said), std::string::npos) << c.path << ": " << pulled.out;
  }
  // The file service goes on after a refusal, and the phone stops at once.
  ASSERT_EQ(Adb({"push", local_ + "/f", "/data/local/tmp/after"}).status, 0);
  pid_t serving = phone_->served().phone().Status().pid;
  ASSERT_GT(serving, 0);
  Captured stopped = phone_->served().Phonesim({"stop"});
  EXPECT_EQ(stopped.status, 0) << stopped.err;
  for (int i = 0; i < 500 && kill(serving, 0) == 0; ++i) usleep(20000);
  EXPECT_NE(kill(serving, 0), 0) << "the serving process " << serving << " lives on";
}

TEST_F(AdbContained, APushKilledMidFileLeavesNothingOnceThePhoneStartsAgain) {
  // What a push leaves when the phone loses power mid-file.
  std::string leftover = OnPhone("/data/local/tmp/.fw.bin.adb-Ab3dE9");
  std::string kept = OnPhone("/data/local/tmp/.notes.adb");
  std::ofstream(leftover) << "half a file";
  std::ofstream(kept) << "a file of the phone's";
  Captured rebooted = phone_->served().Phonesim({"reboot"});
  ASSERT_EQ(rebooted.status, 0) << rebooted.err;
  EXPECT_FALSE(fs::exists(leftover));
  EXPECT_EQ(ReadAll(kept), "a file of the phone's");
}

// A phone whose /data/local/tmp/small is a 256 KiB memory file system, in a
// mount namespace of the serving process's own (nothing is mounted on the
// host's side).
TEST(AdbContainedDisk, AFullDiskSaysNoSpaceLeftOnDevice) {
  SKIP_WITHOUT_ADB();
  if (geteuid() != 0) GTEST_SKIP() << "only root can mount a small file system here";
  std::string state = MakeTemporaryDir("/tmp/contained-full.XXXXXX");
  std::string small = state + "/data/local/tmp/small";
  std::vector<std::string> wrapper = {
      "unshare", "--mount", "--propagation", "private", "sh", "-c",
      "mkdir -p \"$0/data/local/tmp/small\" && touch \"$0/.phonesim\" && "
      "mount -t tmpfs -o size=256k phonesim-small \"$0/data/local/tmp/small\" && exec \"$@\"",
      state};
  AdbPhone phone({"--adb-insecure"}, {}, state, wrapper);
  AdbHost host;
  host.Connect(phone.address());
  std::string big = host.home() + "/big";
  std::ofstream(big) << std::string(1024 * 1024, 'b');
  Captured pushed = host.On(phone.address(), {"push", big, "/data/local/tmp/small/big"});
  EXPECT_NE(pushed.status, 0);
  EXPECT_NE((pushed.out + pushed.err).find("No space left on device"), std::string::npos) << pushed.out;
  // Nothing is left of it, and the host never had the file system.
  EXPECT_EQ(host.On(phone.address(), {"shell", "ls -A /data/local/tmp/small"}).out, "");
  std::string mounts = ReadAll("/proc/self/mountinfo");
  EXPECT_EQ(mounts.find("phonesim-small"), std::string::npos);
}

}  // namespace
}  // namespace sim::adb

namespace sim::adb {
namespace {

// A phone with a shell user (a user build): the shell user reads none of
// the host's private files (its caller's included), and neither it nor the
// phone's root holds a capability or may make a user namespace of its own.
TEST(AdbContainedUsers, TheShellUserReachesNothingPrivateOfTheHosts) {
  SKIP_WITHOUT_ADB();
  SKIP_WITHOUT_PHONE_USERS();
  HostDirs dirs;
  ASSERT_EQ(chmod(dirs.outside.c_str(), 0755), 0);
  std::ofstream(dirs.outside + "/public") << "public\n";
  std::ofstream(dirs.outside + "/private") << "private\n";
  ASSERT_EQ(chmod((dirs.outside + "/private").c_str(), 0600), 0);
  char pattern[] = "/tmp/phone-profile.XXXXXX";
  int fd = mkstemp(pattern);
  ASSERT_GE(fd, 0);
  close(fd);
  std::ofstream(pattern) << "ro.build.type=user\n";
  AdbPhone phone({"--adb-insecure", "--profile", pattern, "--boot-time", "0"});
  unlink(pattern);
  AdbHost host;
  host.Connect(phone.address());
  auto shell = [&](const std::string& command) { return host.On(phone.address(), {"shell", command}); };
  EXPECT_EQ(shell("cat " + dirs.outside + "/public").out, "public\n");
  Captured read = shell("cat " + dirs.outside + "/private");
  EXPECT_EQ(read.out, "");
  EXPECT_NE(read.err.find("Permission denied"), std::string::npos) << read.err;
  Captured pulled = host.On(phone.address(), {"pull", dirs.outside + "/private", host.home() + "/private"});
  EXPECT_NE(pulled.status, 0);
  EXPECT_NE((pulled.out + pulled.err).find("Permission denied"), std::string::npos) << pulled.out << pulled.err;
  EXPECT_FALSE(fs::exists(host.home() + "/private"));
  Captured written = shell("echo x > " + dirs.outside + "/new || echo refused");
  EXPECT_EQ(written.out, "refused\n");
  EXPECT_FALSE(fs::exists(dirs.outside + "/new"));
  // The shell user's commands and the testbed's root commands alike.
  const std::string probe = "grep -E '^Cap(Eff|Prm|Bnd|Amb)' /proc/self/status; unshare -U true || echo refused";
  const std::string none =
      "CapPrm:\t0000000000000000\nCapEff:\t0000000000000000\nCapBnd:\t0000000000000000\n"
      "CapAmb:\t0000000000000000\nrefused\n";
  EXPECT_EQ(shell(probe).out, none);
  EXPECT_EQ(RunHost({PhonesimPath(), "--state", phone.served().state_dir(), "--", "sh", "-c", probe}).out, none);
}

}  // namespace
}  // namespace sim::adb
