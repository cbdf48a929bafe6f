// What station and farm scripts written for real phones expect of the phone
// itself, through the real adb client: a boot that ends, an identity from
// the phone's profile, the daemon's answers to root and unroot for each
// build type, and a bootloader that takes the phone off adb.
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "adb_testing.h"

namespace sim::adb {
namespace {

// What a station runs after power-on and after each reboot.
constexpr char kBootWait[] = "until [ \"$(getprop sys.boot_completed)\" = 1 ]; do sleep 0.05; done; echo up";

// The phone is started with a long boot, so status is still "booting" when checked, and it reads
// "booted" only after the host's wait loop has seen sys.boot_completed=1.
TEST(AdbPhone, BootsAndSaysWhoItIsFromItsProfile) {
  SKIP_WITHOUT_ADB();
  SKIP_WITHOUT_PHONE_USERS();  // a userdebug phone
  ProfileFile profile(
      "# a station's phone\n"
      "ro.product.model = SimPhone_X1\n"
      "ro.product.device=simx1\n"
      "\n"
      "ro.build.type=userdebug\n");
  // 500 s of the phone's clock: 5 s at the test's time scale.
  AdbPhone phone({"--adb-insecure", "--serial", "STATION42", "--profile", profile.path(), "--boot-time", "500"});
  const ServedForTest& served = phone.served();
  EXPECT_NE(served.Phonesim({"status"}).out.find(", booting\n"), std::string::npos);
  AdbHost host;
  host.Connect(phone.address());
  const std::string serial = phone.address();

  Captured boot = host.On(serial, {"wait-for-device", "shell", kBootWait});
  EXPECT_EQ(boot.status, 0) << boot.err;
  EXPECT_EQ(boot.out, "up\n");
  EXPECT_NE(served.Phonesim({"status"}).out.find(", booted\n"), std::string::npos);

  Captured devices = host.Adb({"devices", "-l"});
  // The model and device come from the profile. The product name vs_a11 is not in the profile, so
  // it must come from the phone's own identity.
  EXPECT_NE(devices.out.find("device product:vs_a11 model:SimPhone_X1 device:simx1"), std::string::npos)
      << devices.out;
  const struct {
    const char* key;
    const char* value;
  } identity[] = {
      {"ro.product.manufacturer", "Vendorstack"},
      {"ro.product.brand", "vendorstack"},
      {"ro.product.model", "SimPhone_X1"},
      {"ro.product.name", "vs_a11"},
      {"ro.product.device", "simx1"},
      {"ro.product.cpu.abi", "arm64-v8a"},
      {"ro.build.version.release", "11"},
      {"ro.build.version.sdk", "30"},
      {"ro.build.type", "userdebug"},
      {"ro.secure", "1"},
      {"ro.debuggable", "1"},
      {"ro.hardware", "vs_a11"},
      {"ro.serialno", "STATION42"},
      {"ro.boot.serialno", "STATION42"},
      {"ro.build.fingerprint", "vendorstack/vs_a11/simx1:11/RP1A.201005.001/1:userdebug/test-keys"},
      {"sys.boot_completed", "1"},
      {"dev.bootcomplete", "1"},
  };
  // Each property is read in its own shell. Keys absent from the profile (manufacturer,
  // fingerprint and so on) are the phone's own values, and both serial keys follow --serial.
  for (const auto& p : identity)
    EXPECT_EQ(host.On(serial, {"shell", std::string("getprop ") + p.key}).out, std::string(p.value) + "\n") << p.key;

  // After a reboot the phone boots again, and the wait ends again.
  Captured reboot = host.On(serial, {"reboot"});
  EXPECT_EQ(reboot.status, 0) << reboot.err;
  // The wait and the getprop share one shell, so the model is read from the phone as it is after
  // the second boot.
  Captured again = host.On(serial, {"wait-for-device", "shell", kBootWait + std::string("; getprop ro.product.model")});
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(again.out, "up\nSimPhone_X1\n");
}

TEST(AdbPhone, RefusesABadProfile) {
  const struct {
    const char* text;
    const char* says;
  } cases[] = {
      {"ro.product.model\n", ":1: not a key=value line"},
      {"# fine\nro.build.type=production\n", ":2: ro.build.type is user, userdebug or eng, not \"production\""},
      {"ro/../x=1\n", ":1: not a property name: ro/../x"},
  };
  for (const auto& c : cases) {
    ProfileFile profile(c.text);
    // mkdtemp replaces the XXXXXX in place, so pattern then names the fresh state folder.
    char pattern[] = "/tmp/served-phone.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    Captured serve = RunHost({PhonesimPath(), "--state", pattern, "--fast", "serve", "--profile", profile.path()});
    EXPECT_EQ(serve.status, 2) << c.text;
    EXPECT_EQ(serve.err, "phonesim: " + profile.path() + c.says + "\n");
    // A refused profile leaves nothing being served from that state folder.
    EXPECT_FALSE(ServedPhone::Connect(pattern).has_value());
    std::filesystem::remove_all(pattern);
  }
}

// Each case runs three commands in order against one phone. An empty root_after expects getprop to
// print just a newline, meaning service.adb.root was never set.
TEST(AdbPhone, AnswersRootAndUnrootAsItsBuildTypeDoes) {
  SKIP_WITHOUT_ADB();
  const struct {
    const char* type;
    const char* id_before;
    struct Step {
      const char* verb;
      const char* says;
      const char* root_after;  // getprop service.adb.root afterwards
    } steps[3];
  } cases[] = {
      {"user",
       "",
       {{"root", "adbd cannot run as root in production builds\n", ""},
        {"unroot", "adbd not running as root\n", ""},
        {"root", "adbd cannot run as root in production builds\n", ""}}},
      {"userdebug",
       "",
       {{"root", "restarting adbd as root\n", "1"},
        {"root", "adbd is already running as root\n", "1"},
        {"unroot", "restarting adbd as non root\n", "0"}}},
      {"eng",
       "",
       {{"root", "adbd is already running as root\n", ""},
        {"unroot", "restarting adbd as non root\n", "0"},
        {"root", "adbd is already running as root\n", "0"}}},
  };
  std::string why;
  for (const auto& c : cases) {
    // The eng case runs anywhere. The user and userdebug cases need phone users and are skipped
    // one by one, with the reason from PhoneUsersHere.
    if (std::string(c.type) != "eng" && !PhoneUsersHere(&why)) {
      fprintf(stderr, "skipping the %s build: no phone users here: %s\n", c.type, why.c_str());
      continue;
    }
    ProfileFile profile(std::string("ro.build.type=") + c.type + "\n");
    AdbPhone phone({"--adb-insecure", "--profile", profile.path(), "--boot-time", "0"});
    AdbHost host;
    host.Connect(phone.address());
    for (const auto& step : c.steps) {
      Captured said = host.On(phone.address(), {step.verb});
      EXPECT_EQ(said.status, 0) << c.type << " " << step.verb << ": " << said.err;
      EXPECT_EQ(said.out, step.says) << c.type << " " << step.verb;
      // A restarted daemon is back for the next command.
      host.WaitFor(phone.address(), "device");
      EXPECT_EQ(host.On(phone.address(), {"shell", "getprop service.adb.root"}).out, std::string(step.root_after) + "\n")
          << c.type << " " << step.verb;
    }
  }
}

TEST(AdbPhone, RebootIntoTheBootloaderTakesThePhoneOffAdbUntilItIsRebooted) {
  SKIP_WITHOUT_ADB();
  AdbPhone phone({"--adb-insecure", "--boot-time", "0"});
  const ServedForTest& served = phone.served();
  AdbHost host;
  host.Connect(phone.address());
  const std::string serial = phone.address();

  Captured reboot = host.On(serial, {"reboot", "bootloader"});
  EXPECT_EQ(reboot.status, 0) << reboot.err;
  // The phone stays down: status says where it is, commands are refused,
  // and adb never lists it as a device meanwhile.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  std::string status;
  while ((status = served.Phonesim({"status"}).out).find("in its bootloader") == std::string::npos &&
         std::chrono::steady_clock::now() < deadline)
    usleep(20000);
  EXPECT_NE(status.find(", in its bootloader\n"), std::string::npos) << status;
  // Running a command through phonesim is refused while the phone is in its bootloader.
  Captured run = served.Phonesim({"--", "true"});
  EXPECT_NE(run.status, 0);
  EXPECT_NE(run.err.find("the phone is in its bootloader"), std::string::npos) << run.err;
  while (host.State(serial) == "device" && std::chrono::steady_clock::now() < deadline) usleep(20000);
  EXPECT_NE(host.State(serial), "device");
  // The log kept in the state folder records why the phone is off adb.
  const std::string said = ReadAll(served.state_dir() + "/control/log");
  EXPECT_NE(said.find("phonesim: the phone is in its bootloader until it is rebooted\n"), std::string::npos) << said;

  // phonesim reboot brings it back, booted.
  EXPECT_EQ(served.Phonesim({"reboot"}).status, 0);
  Captured back = host.On(serial, {"wait-for-device", "shell", kBootWait});
  EXPECT_EQ(back.out, "up\n") << back.err;
  EXPECT_NE(served.Phonesim({"status"}).out.find(", booted\n"), std::string::npos);
}


// Connects to 127.0.0.1:PORT on the host, sends `bytes`, and returns what
// comes back until the other side closes.
std::string Exchange(int port, const std::string& bytes) {
  BareHost client(port);
  client.SendBytes(bytes);
  std::string answer;
  char chunk[4096];
  pollfd readable = {client.fd(), POLLIN, 0};
  while (poll(&readable, 1, 20000) == 1) {
    ssize_t n = read(client.fd(), chunk, sizeof chunk);
    if (n <= 0) break;
    answer.append(chunk, static_cast<size_t>(n));
  }
  return answer;
}

TEST(AdbPhone, ForwardsReachListenersOnThePhone) {
  SKIP_WITHOUT_ADB();
  AdbPhone phone({"--adb-insecure", "--boot-time", "0"});
  AdbHost host;
  host.Connect(phone.address());
  const std::string serial = phone.address();
  const int open_port = FreePort(), closed_port = FreePort();
  // The agent listens on the phone's own loopback, started through adb.
  Captured agent = host.On(serial, {"shell", "listen_probe 7100"});
  ASSERT_EQ(agent.out, "listening\n") << agent.err;
  ASSERT_EQ(host.On(serial, {"forward", "tcp:" + std::to_string(open_port), "tcp:7100"}).status, 0);
  ASSERT_EQ(host.On(serial, {"forward", "tcp:" + std::to_string(closed_port), "tcp:7199"}).status, 0);
  Captured listed = host.On(serial, {"forward", "--list"});
  EXPECT_NE(listed.out.find(serial + " tcp:" + std::to_string(open_port) + " tcp:7100\n"), std::string::npos)
      << listed.out;

  // The request is 200001 bytes in all, enough that it must span several messages in each
  // direction.
  std::string request = std::string(200000, 'r') + "\n";  // more than one message each way
  std::string answer = Exchange(open_port, request);
  EXPECT_TRUE(answer == "echo:" + request) << answer.size() << " bytes: " << answer.substr(0, 40);
  // Nothing listens there on the phone: the connection ends at once, as
  // through a phone's daemon.
  EXPECT_EQ(Exchange(closed_port, "anyone?\n"), "");

  // The phone's loopback is its own: a listener on the host's is out of reach.
  int host_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // Port 0 lets the kernel pick a free port on the host's loopback, which getsockname then reads
  // back.
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  ASSERT_EQ(bind(host_listener, reinterpret_cast<sockaddr*>(&address), size), 0);
  ASSERT_EQ(listen(host_listener, 4), 0);
  ASSERT_EQ(getsockname(host_listener, reinterpret_cast<sockaddr*>(&address), &size), 0);
  const int to_host = FreePort();
  // The phone-side port is the host listener's port, so the forward can succeed only if the
  // phone's loopback were the host's.
  ASSERT_EQ(host.On(serial, {"forward", "tcp:" + std::to_string(to_host), "tcp:" + std::to_string(ntohs(address.sin_port))})
                .status,
            0);
  EXPECT_EQ(Exchange(to_host, "host?\n"), "");
  // The phone's attempt is over once the stream ended: nothing reached the host.
  pollfd pending = {host_listener, POLLIN, 0};
  // With a zero timeout, poll returns 0 only if no connection is waiting in the listener's queue.
  EXPECT_EQ(poll(&pending, 1, 0), 0);
  close(host_listener);

  EXPECT_EQ(host.On(serial, {"forward", "--remove-all"}).status, 0);
  // After --remove-all, no line with "tcp:" may remain in the list.
  EXPECT_EQ(host.On(serial, {"forward", "--list"}).out.find("tcp:"), std::string::npos);
}

TEST(AdbPhone, SharedStorageIsTheSameFilesUnderEveryName) {
  SKIP_WITHOUT_ADB();
  AdbPhone phone({"--adb-insecure", "--boot-time", "0"});
  AdbHost host;
  host.Connect(phone.address());
  const std::string serial = phone.address();
  std::string file = host.home() + "/photo.bin";
  std::ofstream(file) << "pixels\n";
  Captured pushed = host.On(serial, {"push", file, "/sdcard/DCIM/photo.bin"});
  ASSERT_EQ(pushed.status, 0) << pushed.err;
  // A file pushed under /sdcard must read the same through each of the four paths.
  for (const char* name : {"/sdcard", "/storage/self/primary", "/storage/emulated/0", "/data/media/0"})
    EXPECT_EQ(host.On(serial, {"shell", std::string("cat ") + name + "/DCIM/photo.bin"}).out, "pixels\n") << name;
  // Written through /storage/emulated/0 and pulled through /sdcard: the same file, seen from the
  // other direction.
  EXPECT_EQ(host.On(serial, {"shell", "echo notes > /storage/emulated/0/notes.txt"}).status, 0);
  std::string pulled = host.home() + "/notes.txt";
  Captured pull = host.On(serial, {"pull", "/sdcard/notes.txt", pulled});
  ASSERT_EQ(pull.status, 0) << pull.err;
  std::ifstream in(pulled);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "notes\n");
  // readlink follows one hop at a time: /sdcard points to /storage/self/primary, and that points
  // to /storage/emulated/0.
  EXPECT_EQ(host.On(serial, {"shell", "readlink /sdcard; readlink /storage/self/primary"}).out,
            "/storage/self/primary\n/storage/emulated/0\n");
}

}  // namespace
}  // namespace sim::adb
