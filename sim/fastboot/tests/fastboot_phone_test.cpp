// A factory line's flow through the real clients: adb takes the phone into
// its bootloader, fastboot reads its variables, flashes, erases, unlocks and
// locks it and reboots it, and adb finds it booted again; the bootloader
// endpoint holds out against hosts that misbehave.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "adb_testing.h"

namespace sim::adb {
namespace {

// The shell builtin command -v exits 0 only when fastboot is on the PATH.
bool FastbootInstalled() { return RunHost({"sh", "-c", "command -v fastboot"}).status == 0; }

// A macro and not a function, so that GTEST_SKIP returns from the test body itself.
#define SKIP_WITHOUT_CLIENTS()                                                                                 \
  if (!::sim::adb::AdbInstalled() || !FastbootInstalled())                                                     \
  GTEST_SKIP() << "the adb or fastboot client is not installed (scripts/install-deps.sh installs them)"

// What a station runs after power-on and after each reboot.
constexpr char kBootWait[] = "until [ \"$(getprop sys.boot_completed)\" = 1 ]; do sleep 0.05; done; echo up";

// A served phone with adb and its bootloader's endpoint on free loopback ports.
class BootloaderPhone {
 public:
  // "--fastboot 0" is added after the caller's serve options, and the chosen port is then read
  // from the phone's log. rfind takes the last announcement, and atoi stops at the first non-digit
  // after the marker. A port that stays 0 fails the test.
  explicit BootloaderPhone(std::vector<std::string> serve_options = {}, std::vector<std::string> phone_options = {})
      : phone_(WithFastboot(serve_options), phone_options) {
    const std::string said = phone_.log();
    const std::string marker = "fastboot on 127.0.0.1:";
    size_t at = said.rfind(marker);
    if (at != std::string::npos) fastboot_port_ = atoi(said.c_str() + at + marker.size());
    EXPECT_NE(fastboot_port_, 0) << said;
  }
  const ServedForTest& served() const { return phone_.served(); }
  const AdbPhone& adb() const { return phone_; }
  int fastboot_port() const { return fastboot_port_; }
  // fastboot -s tcp:127.0.0.1:PORT ARGS... (never waiting for ever on a
  // port that refuses: the client would wait for the device).
  Captured Fastboot(std::vector<std::string> args) const {
    args.insert(args.begin(), {"timeout", "60", "fastboot", "-s", "tcp:127.0.0.1:" + std::to_string(fastboot_port_)});
    return RunHost(args);
  }
  std::string Status() const { return served().Phonesim({"status"}).out; }
  // Waits until phonesim status says `where` ("in its bootloader", "booted").
  void WaitUntil(const std::string& where) const {
    // Polls the status every 20 ms for up to 20 s. The match needs ", " before the words and a
    // line end after them, and the final assert prints the status if the state never came.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (Status().find(", " + where + "\n") == std::string::npos && std::chrono::steady_clock::now() < deadline)
      usleep(20000);
    ASSERT_NE(Status().find(", " + where + "\n"), std::string::npos) << Status();
  }

 private:
  // Taken by value so the caller's vector is left alone; the port option goes last.
  static std::vector<std::string> WithFastboot(std::vector<std::string> options) {
    options.insert(options.end(), {"--fastboot", "0"});
    return options;
  }
  AdbPhone phone_;
  int fastboot_port_ = 0;
};

// A file of `size` bytes, different for each `seed`; removed at the end.
class ImageFile {
 public:
  ImageFile(size_t size, char seed) {
    char pattern[] = "/tmp/fastboot-image.XXXXXX";
    int fd = mkstemp(pattern);
    EXPECT_GE(fd, 0);
    close(fd);
    path_ = pattern;
    std::string bytes(size, '\0');
    // Byte i is seed + 7 * i + i / 251, cut to a char: with seed 'b' (98), bytes 0 and 1 are 98
    // and 105. The i / 251 term adds one every 251 bytes, shifting the 7 * i pattern, which
    // repeats every 256 bytes.
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(static_cast<size_t>(seed) + i * 7 + i / 251);
    std::ofstream(path_, std::ios::binary) << bytes;
    // The hex digest keeps the newline from sha256sum, matching the line end of phonesim's
    // partition report.
    sha256_ = RunHost({"sh", "-c", "sha256sum " + path_ + " | cut -d' ' -f1"}).out;
  }
  ~ImageFile() { unlink(path_.c_str()); }
  const std::string& path() const { return path_; }
  const std::string& sha256() const { return sha256_; }  // with its line end

 private:
  std::string path_, sha256_;
};

bool Refuses(int port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // True only when connect fails with ECONNREFUSED, which means nothing listens on the port; a
  // successful connect or any other error gives false.
  bool refused = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 && errno == ECONNREFUSED;
  close(fd);
  return refused;
}

TEST(FastbootPhone, AStationFlowGoesFromAdbThroughTheBootloaderAndBack) {
  SKIP_WITHOUT_CLIENTS();
  // A scenario file of sensor samples for the phone, unlinked once the phone has been constructed
  // with it.
  char scenario[] = "/tmp/station-scenario.XXXXXX";
  int fd = mkstemp(scenario);
  ASSERT_GE(fd, 0);
  std::string lines = "samples PROX_READ_RAW 58 59 60 61 62 58 59 60 61 62 63 600\nsamples PROX_READ_STATE_OFFSET 65827\n";
  ASSERT_EQ(write(fd, lines.data(), lines.size()), static_cast<ssize_t>(lines.size()));
  close(fd);
  // 100 s of the phone's clock: 1 s at the test's time scale.
  BootloaderPhone phone({"--adb-insecure", "--serial", "LINE0001", "--boot-time", "100"}, {"--scenario", scenario});
  unlink(scenario);
  AdbHost host;
  host.Connect(phone.adb().address());
  // The adb serial of a connected phone is its address.
  const std::string serial = phone.adb().address();
  EXPECT_EQ(host.On(serial, {"wait-for-device", "shell", kBootWait}).out, "up\n");
  // A booted phone has no fastboot.
  EXPECT_TRUE(Refuses(phone.fastboot_port()));

  // After the reboot into the bootloader, the loop below waits up to 20 s for adb to stop
  // reporting the phone as "device".
  ASSERT_EQ(host.On(serial, {"reboot", "bootloader"}).status, 0);
  phone.WaitUntil("in its bootloader");
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (host.State(serial) == "device" && std::chrono::steady_clock::now() < deadline) usleep(20000);
  EXPECT_NE(host.State(serial), "device");

  // Values from the phone's default profile, as no --profile is given: 0x10000000 is 268435456
  // bytes, and boot's 0x4000000 is 64 MiB.
  const struct {
    const char* name;
    const char* value;
  } variables[] = {
      {"product", "vs_a11"},
      {"serialno", "LINE0001"},
      {"version-bootloader", "VSBL-A11-1.0"},
      {"version-baseband", "VSMD-A11-1.0"},
      {"secure", "yes"},
      {"unlocked", "no"},
      {"max-download-size", "0x10000000"},
      {"partition-size:boot", "0x0000000004000000"},
      {"partition-type:system", "ext4"},
      {"is-userspace", "no"},
  };
  for (const auto& v : variables) {
    Captured said = phone.Fastboot({"getvar", v.name});
    EXPECT_EQ(said.status, 0) << v.name << ": " << said.err;
    // The fastboot client prints a getvar as "name: value" on the first line of standard error;
    // substr up to and including the first newline compares that line alone.
    EXPECT_EQ(said.err.substr(0, said.err.find('\n') + 1), std::string(v.name) + ": " + v.value + "\n") << said.err;
  }
  // getvar all prints each variable as "(bootloader) name:value"; userdata's 0x200000000 is 8 GiB.
  Captured all = phone.Fastboot({"getvar", "all"});
  EXPECT_NE(all.err.find("(bootloader) serialno:LINE0001\n"), std::string::npos) << all.err;
  EXPECT_NE(all.err.find("(bootloader) partition-size:userdata:0x0000000200000000\n"), std::string::npos) << all.err;

  // Locked: nothing is written.
  ImageFile boot(300000, 'b'), other(1000, 'o');
  Captured refused = phone.Fastboot({"flash", "boot", boot.path()});
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("FAILED (remote: 'Flashing is not allowed in Lock State')"), std::string::npos)
      << refused.err;
  // phonesim reports on standard error a partition that was never flashed, so the refused flash
  // wrote nothing.
  EXPECT_EQ(phone.served().Phonesim({"partition", "boot"}).err,
            "phonesim: no image of partition boot was ever flashed\n");

  EXPECT_EQ(phone.Fastboot({"flashing", "unlock"}).status, 0);
  Captured flashed = phone.Fastboot({"flash", "boot", boot.path()});
  EXPECT_EQ(flashed.status, 0) << flashed.err;
  EXPECT_NE(flashed.err.find("Writing 'boot'"), std::string::npos) << flashed.err;
  // dtbo is flashed and then erased, after which phonesim reports it as 0 bytes.
  EXPECT_EQ(phone.Fastboot({"flash", "dtbo", other.path()}).status, 0);
  EXPECT_EQ(phone.Fastboot({"erase", "dtbo"}).status, 0);
  EXPECT_EQ(phone.served().Phonesim({"partition", "dtbo"}).out,
            "dtbo: 0 bytes, sha256 e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855\n");
  // The lock survives a reboot into the bootloader.
  EXPECT_EQ(phone.Fastboot({"reboot-bootloader"}).status, 0);
  phone.WaitUntil("in its bootloader");
  // 14 is the length of "unlocked: yes\n", and 13 below is the length of "unlocked: no\n".
  EXPECT_EQ(phone.Fastboot({"getvar", "unlocked"}).err.substr(0, 14), "unlocked: yes\n");
  EXPECT_EQ(phone.Fastboot({"flashing", "lock"}).status, 0);
  EXPECT_EQ(phone.Fastboot({"getvar", "unlocked"}).err.substr(0, 13), "unlocked: no\n");

  // fastboot reboot: the phone boots, adb finds it, and what was flashed stays.
  EXPECT_EQ(phone.Fastboot({"reboot"}).status, 0);
  // The same wait as at power-on, through the same adb serial, finds the phone booted again.
  Captured back = host.On(serial, {"wait-for-device", "shell", kBootWait});
  EXPECT_EQ(back.out, "up\n") << back.err;
  EXPECT_NE(phone.Status().find(", booted\n"), std::string::npos);
  EXPECT_TRUE(Refuses(phone.fastboot_port()));
  // The boot image survived the reboot with the size and hash of the file flashed.
  EXPECT_EQ(phone.served().Phonesim({"partition", "boot"}).out, "boot: 300000 bytes, sha256 " + boot.sha256());
  // A calibration run on the booted phone, reading the scenario's samples.
  Captured calibration = host.On(serial, {"shell", "calibrix -w calibration -t p -m 0cm"});
  EXPECT_EQ(calibration.status, 0) << calibration.out << calibration.err;
  // rfind with position 0 returns 0 only when the output begins with "pass ".
  EXPECT_EQ(calibration.out.rfind("pass ", 0), 0u) << calibration.out;
}

TEST(FastbootPhone, AnswersWhatItCannotDoAsABootloaderDoes) {
  SKIP_WITHOUT_CLIENTS();
  // Unlocked by the profile, so the refusals below come from sizes and names and not from the
  // lock. vbmeta is 4K, 4096 bytes, which makes the 5000-byte image too large.
  ProfileFile profile("bootloader.unlocked=yes\nbootloader.oem.device-info=Verity mode: true\npartition.vbmeta=4K\n");
  // --bootloader starts the phone in its bootloader, with no adb step before.
  BootloaderPhone phone({"--bootloader", "--profile", profile.path()});
  ImageFile big(5000, 'v');
  // Both getvar failures exit 0 from the client: color leaves "getvar:color" in standard error,
  // and current-slot leaves the remote message.
  const struct {
    std::vector<std::string> args;
    int status;
    const char* says;  // in standard error
  } cases[] = {
      {{"flash", "vbmeta", big.path()}, 1, "FAILED (remote: 'size too large')"},
      {{"flash", "nosuch", big.path()}, 1, "FAILED (remote: 'partition does not exist')"},
      {{"erase", "nosuch"}, 1, "FAILED (remote: 'partition does not exist')"},
      {{"flashing", "unlock"}, 1, "FAILED (remote: 'Device already unlocked')"},
      {{"oem", "unlock-critical"}, 1, "FAILED (remote: 'unknown command')"},
      {{"oem", "device-info"}, 0, "(bootloader) Verity mode: true\n"},
      {{"getvar", "color"}, 0, "getvar:color"},
      {{"getvar", "current-slot"}, 0, "FAILED (remote: 'Variable not found')"},
  };
  for (const auto& c : cases) {
    Captured said = phone.Fastboot(c.args);
    EXPECT_EQ(said.status, c.status) << c.args[0] << " " << c.args[1] << ": " << said.err;
    EXPECT_NE(said.err.find(c.says), std::string::npos) << c.args[0] << " " << c.args[1] << ": " << said.err;
  }
  // No failure took the phone out of its bootloader, and phonesim exits 1 for vbmeta since nothing
  // was ever written there.
  EXPECT_NE(phone.Status().find(", in its bootloader\n"), std::string::npos);
  EXPECT_EQ(phone.served().Phonesim({"partition", "vbmeta"}).status, 1);
}

TEST(FastbootPhone, SeveralPhonesEachAnswerOnTheirOwnPort) {
  SKIP_WITHOUT_CLIENTS();
  // Each phone asks for port 0 and gets a free port of its own, so the two differ.
  BootloaderPhone first({"--bootloader", "--serial", "FIRST001"}), second({"--bootloader", "--serial", "SECOND02"});
  ASSERT_NE(first.fastboot_port(), second.fastboot_port());
  ImageFile one(4096, '1');
  // Both are unlocked, so the misc flash below can reach only the first through its own port.
  for (const BootloaderPhone* phone : {&first, &second}) EXPECT_EQ(phone->Fastboot({"flashing", "unlock"}).status, 0);
  EXPECT_EQ(first.Fastboot({"flash", "misc", one.path()}).status, 0);
  EXPECT_EQ(first.Fastboot({"getvar", "serialno"}).err.substr(0, 19), "serialno: FIRST001\n");
  EXPECT_EQ(second.Fastboot({"getvar", "serialno"}).err.substr(0, 19), "serialno: SECOND02\n");
  EXPECT_EQ(first.served().Phonesim({"partition", "misc"}).out, "misc: 4096 bytes, sha256 " + one.sha256());
  // The second phone's misc was never flashed, so the first one's flash stayed in the first one's
  // state.
  EXPECT_EQ(second.served().Phonesim({"partition", "misc"}).status, 1);
  // One reboots, the other stays in its bootloader.
  EXPECT_EQ(first.Fastboot({"reboot"}).status, 0);
  // The first phone leaves its bootloader and its port then refuses, while the second still
  // answers and is still unlocked.
  first.WaitUntil("booted");
  EXPECT_TRUE(Refuses(first.fastboot_port()));
  EXPECT_EQ(second.Fastboot({"getvar", "unlocked"}).err.substr(0, 14), "unlocked: yes\n");
}

// The host's side by hand: what the client never sends.
class BareFastboot {
 public:
  // Speaks fastboot over a raw BareHost socket, so tests can send frames the real client would
  // never build.
  explicit BareFastboot(int port) : host_(port) {}
  // Send frames a payload with its 8-byte length, and SendBytes writes bytes exactly as given,
  // used for handshakes and for broken frames.
  void Send(const std::string& payload) { host_.SendBytes(fastboot_packet(payload)); }
  void SendBytes(const std::string& bytes) { host_.SendBytes(bytes); }
  // The next packet's payload; "(gone)" when the phone hung up.
  std::string Receive() {
    // An 8-byte big-endian length comes first; a length over 4096 returns "(too long)" without
    // reading the body.
    uint8_t length[8];
    if (!Take(length, sizeof length)) return "(gone)";
    uint64_t size = 0;
    for (uint8_t byte : length) size = size << 8 | byte;
    if (size > 4096) return "(too long)";
    std::string payload(size, '\0');
    return Take(payload.data(), size) ? payload : "(gone)";
  }
  // Sends "FB01" unframed and reads a 4-byte handshake back.
  std::string Handshake() {
    SendBytes("FB01");
    std::string answer(4, '\0');
    return Take(answer.data(), 4) ? answer : "(gone)";
  }
  bool HungUp() { return host_.HungUp(); }

  // Byte 7 - i holds bits 8i to 8i+7 of the size, so a payload of 0x10203 bytes gets 00 00 00 00
  // 00 01 02 03.
  static std::string fastboot_packet(const std::string& payload) {
    std::string packet(8, '\0');
    for (size_t i = 0; i < 8; ++i) packet[7 - i] = static_cast<char>((payload.size() >> (8 * i)) & 0xff);
    return packet + payload;
  }

 private:
  // recv may return fewer bytes than asked, so this loops until all have arrived.
  bool Take(void* into, size_t size) {
    char* at = static_cast<char*>(into);
    while (size > 0) {
      pollfd readable = {host_.fd(), POLLIN, 0};
      // Each wait for data lasts up to 10 s; a timeout or a poll error returns false.
      if (poll(&readable, 1, 10000) != 1) return false;
      ssize_t n = recv(host_.fd(), at, size, 0);
      // 0 means the phone closed the connection, and below 0 is an error; both return false.
      if (n <= 0) return false;
      at += n;
      size -= static_cast<size_t>(n);
    }
    return true;
  }
  BareHost host_;
};

TEST(FastbootPhone, AHostThatMisbehavesLosesItsConnectionAndNothingElse) {
  SKIP_WITHOUT_CLIENTS();
  // max-download-size 65536 is 0x10000, so download:00010001 asks for one byte over. Each block
  // below opens its own connection, which closes when the block ends.
  ProfileFile profile("bootloader.unlocked=yes\nbootloader.max-download-size=65536\n");
  BootloaderPhone phone({"--bootloader", "--profile", profile.path()});
  ImageFile image(1000, 'i');
  ASSERT_EQ(phone.Fastboot({"flash", "misc", image.path()}).status, 0);
  const std::string stored = "misc: 1000 bytes, sha256 " + image.sha256();
  const std::string state = phone.served().state_dir();

  {  // Not a handshake: hung up on at once.
    BareFastboot host(phone.fastboot_port());
    host.SendBytes("ADB1");
    EXPECT_TRUE(host.HungUp());
  }
  {  // A command longer than any: hung up on.
    BareFastboot host(phone.fastboot_port());
    EXPECT_EQ(host.Handshake(), "FB01");
    // A length of 0x7fffffffffffffff, beyond any command.
    host.SendBytes(std::string("\x7f\xff\xff\xff\xff\xff\xff\xff", 8));
    EXPECT_TRUE(host.HungUp());
  }
  {  // Unknown or malformed commands, a download over the limit: FAIL, and the connection goes on.
    BareFastboot host(phone.fastboot_port());
    EXPECT_EQ(host.Handshake(), "FB01");
    // After each FAIL the same connection still answers the next command, the last of them
    // successfully.
    const struct {
      std::string command;
      const char* answer;
    } cases[] = {
        {"boot", "FAILunknown command"},
        {std::string("getvar:\x01", 8), "FAILmalformed command"},
        {"", "FAILmalformed command"},
        {"download:00010001", "FAILdata too large"},
        {"download:zz", "FAILinvalid download size"},
        {"getvar:max-download-size", "OKAY0x00010000"},
    };
    for (const auto& c : cases) {
      host.Send(c.command);
      EXPECT_EQ(host.Receive(), c.answer) << c.command;
    }
  }
  {  // A download whose packet says more than was announced: hung up on.
    BareFastboot host(phone.fastboot_port());
    EXPECT_EQ(host.Handshake(), "FB01");
    // 0x10 is 16 bytes announced, and the packet after it carries 17.
    host.Send("download:00000010");
    EXPECT_EQ(host.Receive(), "DATA00000010");
    host.Send(std::string(17, 'x'));
    EXPECT_TRUE(host.HungUp());
  }
  {  // A client gone mid-download: nothing is flashed, nothing is left.
    BareFastboot host(phone.fastboot_port());
    EXPECT_EQ(host.Handshake(), "FB01");
    host.Send("download:00001000");
    EXPECT_EQ(host.Receive(), "DATA00001000");
    // 0x1000 is 4096 bytes announced, but only the first 2000 bytes of the framed data go out
    // before the connection closes at the end of the block.
    host.SendBytes(BareFastboot::fastboot_packet(std::string(4096, 'y')).substr(0, 2000));
  }
  // The phone goes on: the stored image is the one before, and no download lingers.
  Captured still = phone.Fastboot({"getvar", "unlocked"});
  // The misbehaving connections left the phone serving, still unlocked, with misc unchanged.
  EXPECT_EQ(still.err.substr(0, 14), "unlocked: yes\n") << still.err;
  EXPECT_EQ(phone.served().Phonesim({"partition", "misc"}).out, stored);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // Counts entries in the state's bootloader folder whose names begin with "download". The loop
  // below waits up to 20 s for them to go, as the phone may notice the dropped connection only
  // later.
  auto downloads = [&] {
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(state + "/bootloader"))
      count += entry.path().filename().string().rfind("download", 0) == 0;
    return count;
  };
  while (downloads() > 0 && std::chrono::steady_clock::now() < deadline) usleep(20000);
  EXPECT_EQ(downloads(), 0);
}

}  // namespace
}  // namespace sim::adb
