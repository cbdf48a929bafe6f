#pragma once
// For tests of the debug bridge: a phone served with adb, an adb server of
// the test's own (its own port, home and key), and a bare host that speaks
// the transport by hand.
#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "free_port.h"
#include "base/phone_users.h"
#include "sim/served_testing.h"
#include "test_key.h"
#include "wire.h"

namespace sim::adb {

inline bool AdbInstalled() { return RunHost({"sh", "-c", "command -v adb"}).status == 0; }

#define SKIP_WITHOUT_ADB() \
  if (!::sim::adb::AdbInstalled()) GTEST_SKIP() << "the adb client is not installed (scripts/install-deps.sh installs it)"

// Whether this caller can serve a phone with a shell user (a user or
// userdebug build: root, or subordinate ids); when not, `why` says why.
inline bool PhoneUsersHere(std::string* why) { return ::sim::CanMapPhoneUsers(why); }

#define SKIP_WITHOUT_PHONE_USERS()                                                          \
  do {                                                                                      \
    std::string why;                                                                        \
    if (!::sim::adb::PhoneUsersHere(&why)) GTEST_SKIP() << "no phone users here: " << why; \
  } while (0)

// What the file at `path` holds; nothing when it cannot be read.
inline std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A served phone with its debug bridge on a free loopback port.
class AdbPhone {
 public:
  // `serve_options` go after "serve", `phone_options` (--scenario) before it;
  // `state_dir` and `wrapper` as ServedForTest's.
  explicit AdbPhone(std::vector<std::string> serve_options = {}, std::vector<std::string> phone_options = {},
                    const std::string& state_dir = "", const std::vector<std::string>& wrapper = {})
      : served_(Args(serve_options, phone_options), state_dir, wrapper) {
    std::string said = log();
    const std::string marker = "adb on 127.0.0.1:";
    size_t at = said.rfind(marker);
    if (at != std::string::npos) port_ = atoi(said.c_str() + at + marker.size());
    EXPECT_NE(port_, 0) << said;
  }
  const ServedForTest& served() const { return served_; }
  // What the serving process logged so far.
  std::string log() const { return ReadAll(served_.state_dir() + "/control/log"); }
  int port() const { return port_; }
  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }

 private:
  static std::vector<std::string> Args(const std::vector<std::string>& serve_options,
                                       std::vector<std::string> args) {
    args.insert(args.end(), {"--fast", "serve", "--adb", "0"});
    args.insert(args.end(), serve_options.begin(), serve_options.end());
    return args;
  }
  ServedForTest served_;
  int port_ = 0;
};

// A profile file for the test's phone; removed at the end.
class ProfileFile {
 public:
  explicit ProfileFile(const std::string& text) {
    char pattern[] = "/tmp/phone-profile.XXXXXX";
    int fd = mkstemp(pattern);
    EXPECT_GE(fd, 0);
    close(fd);
    path_ = pattern;
    std::ofstream(path_) << text;
  }
  ~ProfileFile() { unlink(path_.c_str()); }
  ProfileFile(const ProfileFile&) = delete;
  ProfileFile& operator=(const ProfileFile&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// The profile of a ConnectedPhone (none without a build type), made before
// its phone.
struct BuildTypeProfile {
  explicit BuildTypeProfile(const std::string& type) {
    if (!type.empty()) profile.emplace("ro.build.type=" + type + "\n");
  }
  std::vector<std::string> ServeOptions() const {
    std::vector<std::string> options = {"--adb-insecure"};
    if (profile) options.insert(options.end(), {"--profile", profile->path()});
    options.insert(options.end(), {"--boot-time", "0"});
    return options;
  }
  std::optional<ProfileFile> profile;
};

// An adb server for one test: its own port, home (and so key) and log; killed
// at the end.
class AdbHost {
 public:
  AdbHost() {
    char pattern[] = "/tmp/adb-host.XXXXXX";
    if (mkdtemp(pattern) == nullptr) ADD_FAILURE() << "mkdtemp";
    home_ = pattern;
    port_ = FreePort();
  }
  ~AdbHost() {
    Adb({"kill-server"});
    std::filesystem::remove_all(home_);
  }
  AdbHost(const AdbHost&) = delete;
  AdbHost& operator=(const AdbHost&) = delete;

  // The command line of `adb ARGS...` with this server.
  std::vector<std::string> Command(const std::vector<std::string>& args) const {
    std::vector<std::string> argv = {"env", "HOME=" + home_, "TMPDIR=" + home_,
                                     "ANDROID_ADB_SERVER_PORT=" + std::to_string(port_), "adb"};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
  }
  Captured Adb(const std::vector<std::string>& args, const std::string& input = "") const {
    // No test waits for ever on a phone that does not answer.
    std::vector<std::string> argv = Command(args);
    argv.insert(argv.begin(), {"timeout", "120"});
    return RunHost(argv, input);
  }
  // adb -s SERIAL ARGS...
  Captured On(const std::string& serial, std::vector<std::string> args, const std::string& input = "") const {
    args.insert(args.begin(), {"-s", serial});
    return Adb(args, input);
  }
  // Connects and waits until the phone is listed as `state`.
  void Connect(const std::string& address, const std::string& state = "device") const {
    Captured connected = Adb({"connect", address});
    ASSERT_EQ(connected.status, 0) << connected.out << connected.err;
    WaitFor(address, state);
  }
  void WaitFor(const std::string& address, const std::string& state) const {
    for (int i = 0; i < 800 && State(address) != state; ++i) usleep(25000);
    ASSERT_EQ(State(address), state);
  }
  std::string State(const std::string& address) const {
    std::istringstream lines(Adb({"devices"}).out);
    std::string line;
    while (std::getline(lines, line))
      if (line.rfind(address + "\t", 0) == 0) return line.substr(address.size() + 1);
    return "";
  }
  const std::string& home() const { return home_; }

 private:
  std::string home_;
  uint16_t port_ = 0;
};

// A served phone with adb that lets every host in, of build type `type`
// when one is given, and a real adb client connected to it.
class ConnectedPhone : private BuildTypeProfile, public AdbPhone {
 public:
  explicit ConnectedPhone(const std::string& type = "") : BuildTypeProfile(type), AdbPhone(ServeOptions()) {
    host.Connect(address());
  }
  // adb -s PHONE ARGS...
  Captured On(const std::vector<std::string>& args, const std::string& input = "") const {
    return host.On(address(), args, input);
  }

  AdbHost host;
};

// The host's side of the transport, by hand.
class BareHost {
 public:
  explicit BareHost(int port) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  }
  ~BareHost() { close(fd_); }
  int fd() const { return fd_; }
  BareHost(const BareHost&) = delete;
  BareHost& operator=(const BareHost&) = delete;

  void SendBytes(const std::string& bytes) {
    ASSERT_EQ(send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
  }
  void Send(uint32_t command, uint32_t arg0, uint32_t arg1, const std::string& payload = "") {
    SendBytes(EncodeMessage(command, arg0, arg1, payload.data(), payload.size(), true));
  }
  struct Message {
    Header header;
    std::string payload;
  };
  // The next message; false when the phone hung up (or said nothing for
  // `seconds`).
  bool Receive(Message* message, int seconds = 10) {
    uint8_t bytes[kHeaderSize];
    if (!Take(bytes, sizeof bytes, seconds)) return false;
    message->header = DecodeHeader(bytes);
    message->payload.resize(message->header.length);
    return Take(message->payload.data(), message->payload.size(), seconds);
  }
  // Connects and signs the token with `sign` (the host's key); the phone's
  // first answer to the signature: CNXN when the host is in.
  template <typename Sign>
  Message SignIn(const Sign& sign) {
    Send(kCnxn, kVersion, kMaxPayload, "host::features=shell_v2");
    Message token;
    if (!Receive(&token) || token.header.command != kAuth) return {};
    Send(kAuth, kAuthSignature, 0, sign(token.payload));
    Message answer;
    if (!Receive(&answer)) return {};
    return answer;
  }
  // Sends `bytes` on stream `local` (the phone's id) of host stream
  // `remote` as WRTE messages of `size` bytes, each after the phone's OKAY
  // for the one before; false when the phone did not take them.
  bool WriteStream(uint32_t remote, uint32_t local, const std::string& bytes, size_t size) {
    for (size_t at = 0; at < bytes.size(); at += size) {
      Send(kWrte, remote, local, bytes.substr(at, size));
      Message message;
      do {
        if (!Receive(&message)) return false;
      } while (!(message.header.command == kOkay && message.header.arg1 == remote));
    }
    return true;
  }
  // The messages the phone sends until it hangs up, within `seconds`;
  // false when it did not hang up by then.
  bool ReceiveUntilHungUp(std::vector<Message>* messages, int seconds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (;;) {
      int left = static_cast<int>(
          std::chrono::duration_cast<std::chrono::seconds>(deadline - std::chrono::steady_clock::now()).count());
      if (left <= 0) return false;
      Message message;
      if (!Receive(&message, left)) return Closed();
      messages->push_back(message);
    }
  }
  // Connects with the newest version; the phone's banner.
  std::string Handshake() {
    Send(kCnxn, kVersion, kMaxPayload, "host::features=shell_v2");
    Message reply;
    if (!Receive(&reply) || reply.header.command != kCnxn) return "";
    return reply.payload;
  }
  // Whether the phone ended the connection.
  bool HungUp() {
    char byte;
    pollfd readable = {fd_, POLLIN, 0};
    while (poll(&readable, 1, 10000) == 1) {
      ssize_t n = recv(fd_, &byte, 1, 0);
      if (n <= 0) return true;
    }
    return false;
  }

 private:
  // Whether the phone ended the connection (no byte waits, the end came).
  bool Closed() {
    char byte;
    return recv(fd_, &byte, 1, MSG_DONTWAIT) == 0 || errno == ECONNRESET;
  }
  bool Take(void* into, size_t size, int seconds = 10) {
    char* at = static_cast<char*>(into);
    while (size > 0) {
      pollfd readable = {fd_, POLLIN, 0};
      if (poll(&readable, 1, seconds * 1000) != 1) return false;
      ssize_t n = recv(fd_, at, size, 0);
      if (n <= 0) return false;
      at += n;
      size -= static_cast<size_t>(n);
    }
    return true;
  }
  int fd_ = -1;
};

// A phone with authentication on and one trusted key.
struct TrustingPhone {
  AdbPhone phone;  // authentication on
  TestKey trusted;
  TrustingPhone() {
    std::ofstream(pub()) << trusted.line << "\n";
    Captured trust = phone.served().Phonesim({"adb-trust", pub()});
    EXPECT_EQ(trust.status, 0) << trust.err;
  }
  std::string keys_path() const { return phone.served().state_dir() + "/data/misc/adb/adb_keys"; }
  // The trusted key's adbkey.pub.
  std::string pub() const { return phone.served().state_dir() + "/data/local/tmp/trusted.pub"; }
};

// What a process holds now, from /proc/PID/status: resident memory (kB)
// and threads; -1 each once the process is gone or a zombie.
struct ProcessFigures {
  long resident_kb = -1;
  long threads = -1;
};
inline ProcessFigures FiguresOf(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  ProcessFigures figures;
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("State:", 0) == 0 && line.find('Z') != std::string::npos) return {};
    if (line.rfind("VmRSS:", 0) == 0) figures.resident_kb = atol(line.c_str() + 6);
    if (line.rfind("Threads:", 0) == 0) figures.threads = atol(line.c_str() + 8);
  }
  return figures;
}

}  // namespace sim::adb
