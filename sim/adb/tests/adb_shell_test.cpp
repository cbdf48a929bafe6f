// The real adb client and server against served phones: connection, the
// phone's identity, shell streams and statuses, the terminal shell, the
// phone's own commands, several phones, reboot, and who may connect.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>

#include "adb_testing.h"

namespace sim::adb {
namespace {

TEST(AdbShell, ListsThePhoneAndRunsCommandsWithTheirStreamsAndStatuses) {
  SKIP_WITHOUT_ADB();
  // The identity comes from the phone's own properties, set from its profile.
  ProfileFile profile("ro.product.model=SimPhone_X1\nro.product.device=simx1\nro.product.name=simx\n");
  AdbPhone phone({"--adb-insecure", "--serial", "STATION42", "--profile", profile.path()});
  const ServedForTest& served = phone.served();
  AdbHost host;
  host.Connect(phone.address());
  std::string serial = phone.address();

  Captured devices = host.Adb({"devices", "-l"});
  EXPECT_NE(devices.out.find(serial + " "), std::string::npos) << devices.out;
  EXPECT_NE(devices.out.find("device product:simx model:SimPhone_X1 device:simx1"), std::string::npos)
      << devices.out;
  EXPECT_EQ(host.On(serial, {"get-state"}).out, "device\n");
  EXPECT_EQ(host.On(serial, {"get-serialno"}).out, serial + "\n");
  EXPECT_EQ(host.On(serial, {"shell", "getprop ro.serialno"}).out, "STATION42\n");

  struct Case {
    const char* command;
    int status;
  } cases[] = {{"true", 0}, {"false", 1}, {"exit 7", 7}, {"kill -9 $$", 137}, {"no_such_program_here", 127}};
  for (const Case& c : cases) EXPECT_EQ(host.On(serial, {"shell", c.command}).status, c.status) << c.command;

  Captured streams = host.On(serial, {"shell", "echo out; echo err >&2; exit 3"});
  EXPECT_EQ(streams.status, 3);
  EXPECT_EQ(streams.out, "out\n");
  EXPECT_EQ(streams.err, "err\n");
  // Old clients' raw services: both outputs in one stream, no status.
  Captured legacy = host.On(serial, {"shell", "-x", "echo out; echo err >&2; exit 3"});
  EXPECT_EQ(legacy.status, 0);
  EXPECT_EQ(legacy.out, "out\nerr\n");
  EXPECT_EQ(host.On(serial, {"exec-out", "echo raw"}).out, "raw\n");
  std::string input(300000, 'x');  // more than one message and one pipe buffer
  input += "\nend\n";
  Captured echoed = host.On(serial, {"shell", "cat"}, input);
  EXPECT_EQ(echoed.status, 0);
  EXPECT_EQ(echoed.out, input);

  // The vendor tools run as `phonesim -- ...` runs them: same output, same status.
  for (std::vector<std::string> tool : {std::vector<std::string>{"stationkit", "station", "phonesn", "SN42"},
                                        {"stationkit", "getphonesn"},
                                        {"calibrix", "-w", "no-such-verb"},
                                        {"calibrix", "-w", "measure", "-t", "p", "-c", "2"}}) {
    std::string line;
    for (const std::string& word : tool) line += (line.empty() ? "" : " ") + word;
    Captured through_adb = host.On(serial, {"shell", line});
    tool.insert(tool.begin(), "--");
    Captured through_phonesim = served.Phonesim(tool);
    EXPECT_EQ(through_adb.status, through_phonesim.status) << line;
    EXPECT_EQ(through_adb.out.empty(), through_phonesim.out.empty()) << line;
  }
  EXPECT_EQ(host.On(serial, {"shell", "stationkit getphonesn"}).out, "SN42\n");

  // The phone's own properties and log.
  EXPECT_EQ(host.On(serial, {"shell", "setprop persist.vendor.station.step 5"}).status, 0);
  EXPECT_EQ(served.Phonesim({"getprop", "persist.vendor.station.step"}).out, "5\n");
  Captured log = host.On(serial, {"logcat", "-d", "-v", "threadtime"});
  EXPECT_EQ(log.status, 0);
  EXPECT_EQ(log.out, served.Phonesim({"logcat", "-d", "-v", "threadtime"}).out);
  EXPECT_NE(log.out.find("calibrix"), std::string::npos) << log.out;
}

// Reads what the terminal shows until `wanted` appears (or 20 s pass).
std::string ReadUntil(int terminal, const std::string& wanted) {
  std::string seen;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (seen.find(wanted) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    pollfd readable = {terminal, POLLIN, 0};
    if (poll(&readable, 1, 100) != 1) continue;
    char chunk[512];
    ssize_t n = read(terminal, chunk, sizeof chunk);
    if (n <= 0) break;
    seen.append(chunk, static_cast<size_t>(n));
  }
  return seen;
}

// Types `keys` on the terminal, exactly those bytes.
void Type(int terminal, const std::string& keys) {
  ASSERT_EQ(write(terminal, keys.data(), keys.size()), static_cast<ssize_t>(keys.size())) << keys;
}

// Whether a process named `name` runs on the phone, asked until it is `wanted` (or 20 s pass).
bool WaitForProcess(const ServedForTest& served, const char* name, bool wanted) {
  bool running = !wanted;
  for (int i = 0; i < 800 && running != wanted; ++i) {
    running = RunCaptured(served.phone(), {"pgrep", "-x", name}).status == 0;
    if (running != wanted) usleep(25000);
  }
  return running;
}

TEST(AdbShell, GivesAnInteractiveShellOnATerminal) {
  SKIP_WITHOUT_ADB();
  AdbPhone phone({"--adb-insecure"});
  AdbHost host;
  host.Connect(phone.address());
  std::vector<std::string> argv = host.Command({"-s", phone.address(), "shell"});
  std::vector<char*> args;
  for (std::string& word : argv) args.push_back(word.data());
  args.push_back(nullptr);
  winsize size = {33, 101, 0, 0};
  int terminal = -1;
  pid_t adb = forkpty(&terminal, nullptr, nullptr, &size);
  ASSERT_GE(adb, 0);
  if (adb == 0) {
    execvp(args[0], args.data());
    _exit(127);
  }
  EXPECT_NE(ReadUntil(terminal, "$ ").find("vs_a11:/ $ "), std::string::npos);
  // The terminal's size reaches the phone; what is typed is answered.
  Type(terminal, "stty size; echo $((6 * 7))\r");
  // Up to the next prompt: a line typed before it would be echoed ahead of it.
  std::string answer = ReadUntil(terminal, "42\r\nvs_a11:/ $ ");
  EXPECT_NE(answer.find("33 101\r\n42\r\nvs_a11:/ $ "), std::string::npos) << answer;
  // The terminal carries only what the shell wrote: no byte of the window size or of a stray packet.
  EXPECT_EQ(answer.find('\0'), std::string::npos) << answer;
  // Ctrl-C reaches the phone's process, not adb.
  Type(terminal, "sleep 100\r");
  ReadUntil(terminal, "sleep 100\r\n");
  ASSERT_TRUE(WaitForProcess(phone.served(), "sleep", true));
  Type(terminal, "\x03");
  // Only an interrupted sleep gives the prompt back within ReadUntil's 20 s, and the sleep is gone.
  std::string interrupted = ReadUntil(terminal, "^C\r\nvs_a11:/ $ ");
  EXPECT_NE(interrupted.find("^C\r\nvs_a11:/ $ "), std::string::npos) << interrupted;
  EXPECT_EQ(interrupted.find('\0'), std::string::npos) << interrupted;
  EXPECT_FALSE(WaitForProcess(phone.served(), "sleep", false));
  Type(terminal, "exit 5\r");
  ReadUntil(terminal, "never shown");
  int status = 0;
  waitpid(adb, &status, 0);
  close(terminal);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 5) << status;
}

TEST(AdbAuth, RefusesAnUntrustedHostUntilItsKeyIsTrusted) {
  SKIP_WITHOUT_ADB();
  AdbPhone phone;  // authentication on
  AdbHost host;
  host.Connect(phone.address(), "unauthorized");
  Captured refused = host.On(phone.address(), {"shell", "touch /data/local/tmp/ran"});
  EXPECT_NE(refused.status, 0);
  EXPECT_NE(refused.err.find("unauthorized"), std::string::npos) << refused.err;
  EXPECT_FALSE(std::filesystem::exists(phone.served().state_dir() + "/data/local/tmp/ran"));

  // A file that is no key is refused; the host's own key is trusted when asked.
  std::string not_a_key = host.home() + "/not_a_key.pub";
  std::ofstream(not_a_key) << "QUFBQQ== someone@somewhere\n";
  Captured bad = phone.served().Phonesim({"adb-trust", not_a_key});
  EXPECT_NE(bad.status, 0);
  EXPECT_NE(bad.err.find("not an adb public key"), std::string::npos) << bad.err;
  Captured trusted = phone.served().Phonesim({"adb-trust", host.home() + "/.android/adbkey.pub"});
  ASSERT_EQ(trusted.status, 0) << trusted.err;
  // The waiting host is let in, as when a phone's user allows it.
  host.WaitFor(phone.address(), "device");
  EXPECT_EQ(host.On(phone.address(), {"shell", "touch /data/local/tmp/ran"}).status, 0);
  EXPECT_TRUE(std::filesystem::exists(phone.served().state_dir() + "/data/local/tmp/ran"));
}

TEST(AdbPhones, ReachesEachPhoneBySerialAndRebootsOne) {
  SKIP_WITHOUT_ADB();
  AdbPhone first({"--adb-insecure", "--serial", "SLOT1"});
  AdbPhone second({"--adb-insecure", "--serial", "SLOT2"});
  AdbHost host;
  host.Connect(first.address());
  host.Connect(second.address());
  EXPECT_EQ(host.On(first.address(), {"shell", "getprop ro.serialno"}).out, "SLOT1\n");
  EXPECT_EQ(host.On(second.address(), {"shell", "getprop ro.serialno"}).out, "SLOT2\n");

  for (const AdbPhone* phone : {&first, &second})
    ASSERT_EQ(host.On(phone->address(), {"shell", "setprop vendor.station.mark 1; setprop persist.vendor.kept 1"})
                  .status,
              0);
  EXPECT_EQ(host.On(first.address(), {"reboot"}).status, 0);
  // The connection drops and comes back, as with a phone.
  Captured waited = host.On(first.address(), {"wait-for-device"});
  EXPECT_EQ(waited.status, 0) << waited.err;
  Captured after = host.On(first.address(), {"shell", "getprop vendor.station.mark; getprop persist.vendor.kept"});
  EXPECT_EQ(after.out, "\n1\n");
  EXPECT_EQ(host.On(second.address(), {"shell", "getprop vendor.station.mark"}).out, "1\n");
}

TEST(AdbPhones, AStoppedPhoneEndsItsShellsAndStopsListening) {
  SKIP_WITHOUT_ADB();
  AdbPhone phone({"--adb-insecure"});
  AdbHost host;
  host.Connect(phone.address());
  Captured shell;
  std::thread running([&] { shell = host.On(phone.address(), {"shell", "echo started; sleep 100"}); });
  std::string state_dir = phone.served().state_dir();
  EXPECT_TRUE(WaitForProcess(phone.served(), "sleep", true));  // no early return: the thread is joined below
  phone.served().phone().Stop();
  running.join();  // long before the sleep's 100 s
  EXPECT_EQ(shell.out, "started\n");
  EXPECT_NE(shell.status, 0);
  // The serving process ends soon after its stop answered; its port with it.
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(phone.port()));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool listening = true;
  for (int i = 0; i < 400 && listening; ++i) {
    int probe = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    listening = connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(probe);
    if (listening) usleep(25000);
  }
  EXPECT_FALSE(listening);
}

}  // namespace
}  // namespace sim::adb
