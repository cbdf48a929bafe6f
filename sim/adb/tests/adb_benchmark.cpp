// What a command costs through adb, measured in one run (not a test; run by
// hand, figures in the top-level README):
//   MinimalDevice:  `adb -s ADDR shell true` against a device endpoint that
//                   answers every shell at once with status 0, doing no work
//   ServedPhone:    `adb -s ADDR shell true` on a served phone
//   ServedPhonesim: `phonesim -- true` on the same served phone
//   PlainPhonesim:  `phonesim -- true` on a phone that is not served
//   Push1MiB:       `adb push` of a 1 MiB file to the served phone
// The ratios of the medians to MinimalDevice's are printed at the end.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "free_port.h"
#include "sim/phone.h"
#include "wire.h"

extern char** environ;

namespace {

using namespace sim::adb;

std::string phone_state, phone_address, minimal_address, work;

int Spawn(std::vector<std::string> argv) {
  std::vector<char*> args;
  for (std::string& word : argv) args.push_back(word.data());
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  int status = -1;
  if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) == 0) waitpid(pid, &status, 0);
  posix_spawn_file_actions_destroy(&actions);
  return status;
}

std::string Phonesim() { return sim::BuildDir() + "/bin/phonesim"; }

bool ReadExactly(int fd, void* into, size_t size) {
  char* at = static_cast<char*>(into);
  while (size > 0) {
    ssize_t n = recv(fd, at, size, 0);
    if (n <= 0) return false;
    at += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

void Put(int fd, uint32_t command, uint32_t arg0, uint32_t arg1, const std::string& payload = "") {
  std::string message = EncodeMessage(command, arg0, arg1, payload.data(), payload.size(), true);
  if (send(fd, message.data(), message.size(), MSG_NOSIGNAL) < 0) return;
}

// The endpoint doing no work: connects anyone, and ends every stream with
// exit status 0 as soon as it is open.
void MinimalConnection(int fd) {
  uint32_t next = 1;
  for (;;) {
    uint8_t bytes[kHeaderSize];
    if (!ReadExactly(fd, bytes, sizeof bytes)) break;
    Header header = DecodeHeader(bytes);
    std::string payload(header.length, '\0');
    if (header.length > 0 && !ReadExactly(fd, payload.data(), payload.size())) break;
    if (header.command == kCnxn) {
      Put(fd, kCnxn, kVersion, kMaxPayload, "device::ro.product.name=minimal;features=shell_v2");
    } else if (header.command == kOpen) {
      uint32_t local = next++;
      Put(fd, kOkay, local, header.arg0);
      char status = 0;
      Put(fd, kWrte, local, header.arg0, EncodeShellPacket(kShellExit, &status, 1));
      Put(fd, kClse, local, header.arg0);
    } else if (header.command == kWrte) {
      Put(fd, kOkay, header.arg1, header.arg0);
    }
  }
  close(fd);
}

int MinimalEndpoint() {
  int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  bind(listener, reinterpret_cast<sockaddr*>(&address), size);
  listen(listener, 8);
  getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size);
  std::thread([listener] {
    for (;;) {
      int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) return;
      int one = 1;
      setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      std::thread(MinimalConnection, fd).detach();
    }
  }).detach();
  return ntohs(address.sin_port);
}

void MinimalDevice(benchmark::State& state) {
  for (auto _ : state)
    if (Spawn({"adb", "-s", minimal_address, "shell", "true"}) != 0) state.SkipWithError("adb shell failed");
}
BENCHMARK(MinimalDevice)->UseRealTime()->MinTime(2);

void ServedPhone(benchmark::State& state) {
  for (auto _ : state)
    if (Spawn({"adb", "-s", phone_address, "shell", "true"}) != 0) state.SkipWithError("adb shell failed");
}
BENCHMARK(ServedPhone)->UseRealTime()->MinTime(2);

void ServedPhonesim(benchmark::State& state) {
  for (auto _ : state)
    if (Spawn({Phonesim(), "--state", phone_state, "--", "true"}) != 0) state.SkipWithError("phonesim failed");
}
BENCHMARK(ServedPhonesim)->UseRealTime()->MinTime(2);

void PlainPhonesim(benchmark::State& state) {
  for (auto _ : state)
    if (Spawn({Phonesim(), "--state", work + "/plain", "--", "true"}) != 0) state.SkipWithError("phonesim failed");
}
BENCHMARK(PlainPhonesim)->UseRealTime()->MinTime(2);

void Push1MiB(benchmark::State& state) {
  std::string file = work + "/one.bin";
  std::ofstream(file, std::ios::binary) << std::string(1 << 20, 'z');
  for (auto _ : state)
    if (Spawn({"adb", "-s", phone_address, "push", file, "/data/local/tmp/one.bin"}) != 0)
      state.SkipWithError("adb push failed");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * (1 << 20));
}
BENCHMARK(Push1MiB)->UseRealTime()->MinTime(2);

// Keeps each benchmark's median real time (of its repetitions, else its one run).
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  RatioReporter() : ConsoleReporter(OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      const std::string& name = run.run_name.function_name;
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
        seconds[name] = run.GetAdjustedRealTime();
        median[name] = true;
      } else if (run.run_type == Run::RT_Iteration && !median[name]) {
        seconds[name] = run.GetAdjustedRealTime();
      }
    }
  }
  std::map<std::string, double> seconds;
  std::map<std::string, bool> median;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  char pattern[] = "/tmp/adb-benchmark.XXXXXX";
  if (mkdtemp(pattern) == nullptr) return 1;
  work = pattern;
  phone_state = work + "/phone";
  // An adb server of this run's own.
  setenv("HOME", work.c_str(), 1);
  setenv("TMPDIR", work.c_str(), 1);
  setenv("ANDROID_ADB_SERVER_PORT", std::to_string(FreePort()).c_str(), 1);
  minimal_address = "127.0.0.1:" + std::to_string(MinimalEndpoint());
  if (Spawn({Phonesim(), "--state", phone_state, "serve", "--adb", "0", "--adb-insecure"}) != 0) {
    fprintf(stderr, "cannot serve a phone\n");
    return 1;
  }
  std::ifstream log(phone_state + "/control/log");
  std::stringstream text;
  text << log.rdbuf();
  std::string said = text.str();
  size_t at = said.rfind("adb on ");
  if (at != std::string::npos) phone_address = said.substr(at + 7, said.find_first_of(",\n", at) - at - 7);
  Spawn({"adb", "connect", phone_address});
  Spawn({"adb", "connect", minimal_address});
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  Spawn({"adb", "kill-server"});
  Spawn({Phonesim(), "--state", phone_state, "stop"});
  std::filesystem::remove_all(work);
  auto& s = reporter.seconds;
  for (const char* name : {"ServedPhone", "ServedPhonesim", "PlainPhonesim"})
    if (s.count("MinimalDevice") && s.count(name))
      printf("%s / MinimalDevice = %.2f\n", name, s[name] / s["MinimalDevice"]);
  for (const char* name : {"ServedPhonesim", "PlainPhonesim"})
    if (s.count("ServedPhone") && s.count(name)) printf("%s / ServedPhone = %.2f\n", name, s[name] / s["ServedPhone"]);
  return 0;
}
