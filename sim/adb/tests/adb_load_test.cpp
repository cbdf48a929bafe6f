// Several phones at once through one adb server, each with many streams:
// every output and status arrives where it belongs.
#include <gtest/gtest.h>

#include <random>
#include <thread>

#include "adb_testing.h"

namespace sim::adb {
namespace {

// Runs every stream at once: each of the 4 phones gets 8 shells and one push-then-pull job, so 36
// threads share one host. Each result is checked only after all of them have ended.
TEST(AdbLoad, FourPhonesWithEightShellsEachAndFileTransfers) {
  SKIP_WITHOUT_ADB();
  constexpr int kPhones = 4, kShells = 8;
  std::vector<std::unique_ptr<AdbPhone>> phones;
  for (int p = 0; p < kPhones; ++p)
    phones.push_back(std::make_unique<AdbPhone>(
        std::vector<std::string>{"--adb-insecure", "--serial", "LOAD" + std::to_string(p)}));
  AdbHost host;
  for (const auto& phone : phones) host.Connect(phone->address());

  // The seed is fixed, so the 1 MiB file has the same bytes on every run. The cast keeps only the
  // low byte of each 32-bit draw.
  std::mt19937 random(5);
  std::string file(1 << 20, '\0');
  for (char& byte : file) byte = static_cast<char>(random());
  std::string local = host.home() + "/one.bin";
  std::ofstream(local, std::ios::binary) << file;

  struct Result {
    std::string what;
    Captured run;
    std::string out;
    int status;
  };
  // Each phone owns 9 consecutive slots: shell s at p*9+s and its transfer at p*9+8. For example,
  // phone 2 shell 3 is slot 21 and phone 2's transfer is slot 26. The vector is sized here and
  // never grows, so the references that the threads hold stay valid.
  std::vector<Result> results(kPhones * (kShells + 1));
  std::vector<std::thread> jobs;
  for (int p = 0; p < kPhones; ++p) {
    // Phones are joined over TCP, so the connected address serves as the adb serial, while getprop
    // still reports the --serial value.
    std::string serial = phones[static_cast<size_t>(p)]->address();
    for (int s = 0; s < kShells; ++s) {
      Result& result = results[static_cast<size_t>(p * (kShells + 1) + s)];
      // Each stream says who it is, then enough to need many messages, on
      // both outputs, and ends with a status of its own.
      std::string tag = "p" + std::to_string(p) + "s" + std::to_string(s);
      result.what = tag;
      // A distinct exit code per shell (10 for shell 0 up to 17 for shell 7) shows that each
      // status reached its own stream.
      result.status = 10 + s;
      // The payload grows with s, from 100000 'y's for shell 0 to 800000 for shell 7, so every
      // stream spans many adb messages.
      result.out = "LOAD" + std::to_string(p) + " " + tag + "\n" + std::string(static_cast<size_t>(100000 * (s + 1)), 'y') + "\n";
      std::string command = "echo $(getprop ro.serialno) " + tag + "; head -c " + std::to_string(100000 * (s + 1)) +
                            " /dev/zero | tr '\\0' y; echo; echo " + tag + " >&2; exit " + std::to_string(10 + s);
      jobs.emplace_back([&host, &result, serial, command] { result.run = host.On(serial, {"shell", command}); });
    }
    Result& transfer = results[static_cast<size_t>(p * (kShells + 1) + kShells)];
    transfer.what = "push and pull on " + serial;
    std::string back = host.home() + "/back" + std::to_string(p) + ".bin";
    jobs.emplace_back([&host, &transfer, &local, serial, back] {
      Captured pushed = host.On(serial, {"push", local, "/data/local/tmp/one.bin"});
      // The pull runs only if the push ended with status 0; otherwise the push's own capture, with
      // its nonzero status and stderr, is what gets checked.
      transfer.run = pushed.status != 0 ? pushed : host.On(serial, {"pull", "/data/local/tmp/one.bin", back});
    });
    transfer.status = 0;
  }
  for (std::thread& job : jobs) job.join();
  for (size_t i = 0; i < results.size(); ++i) {
    const Result& result = results[i];
    EXPECT_EQ(result.run.status, result.status) << result.what << ": " << result.run.err;
    // Transfer slots have no expected stdout or stderr; their file is compared below instead.
    if (i % (kShells + 1) == kShells) continue;
    EXPECT_TRUE(result.run.out == result.out) << result.what << ": " << result.run.out.size() << " bytes";
    // Only the tag that the command echoes to stderr may appear there, so any interleaving from
    // another stream shows up.
    EXPECT_EQ(result.run.err, result.what + "\n");
  }
  for (int p = 0; p < kPhones; ++p) {
    // Every phone's pulled copy must match the original byte for byte.
    EXPECT_TRUE(ReadAll(host.home() + "/back" + std::to_string(p) + ".bin") == file) << "phone " << p;
  }
}

}  // namespace
}  // namespace sim::adb
