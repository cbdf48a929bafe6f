// What hosts that never log in can cost a served phone, and a stop that
// ends the serving process whatever its connections are doing.
#include <gtest/gtest.h>

#include "adb_testing.h"

namespace sim::adb {
namespace {

std::string Header(uint32_t command, uint32_t arg0, uint32_t arg1, uint32_t length) {
  std::string bytes;
  for (uint32_t word : {command, arg0, arg1, length, 0u, ~command}) PutU32(bytes, word);
  return bytes;
}

std::string Message(uint32_t command, uint32_t arg0, uint32_t arg1, const std::string& payload) {
  return EncodeMessage(command, arg0, arg1, payload.data(), payload.size(), false);
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

// Sends what it can of `bytes` without waiting (the phone may have hung up).
void SendSome(BareHost& host, const std::string& bytes) {
  if (send(host.fd(), bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT) < 0) {
    // Refused or closed already: that is the phone's right.
  }
}

TEST(AdbBounds, ThreeHundredHostsThatNeverLogInCostBoundedMemoryAndThreads) {
  TrustingPhone phone;
  pid_t pid = phone.phone.served().phone().Status().pid;
  ProcessFigures before = FiguresOf(pid);
  ASSERT_GT(before.threads, 0);
  TestKey stranger;
  std::string cnxn = Message(kCnxn, kVersion, kMaxPayload, "host::");
  std::string signatures;
  for (int i = 0; i < 40; ++i) signatures += Message(kAuth, kAuthSignature, 0, std::string(256, 's'));
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      // Every other host: what made the phone hold a buffer of the announced
      // size for each.
      {"a connect offering 1 MiB messages, then a signature announcing 1 MiB",
       cnxn + Header(kAuth, kAuthSignature, 0, 1 << 20) + "s"},
      {"a host that says nothing", ""},
      {"a connect message announcing a payload of 1 MiB, one byte of it",
       Header(kCnxn, kVersion, kMaxPayload, 1 << 20) + "h"},
      {"half a header, then nothing", Header(kCnxn, kVersion, kMaxPayload, 0).substr(0, 12)},
      {"a key offered, then waiting", cnxn + Message(kAuth, kAuthPublicKey, 0, stranger.line + '\0')},
      {"signatures sent, answers never read", cnxn + signatures},
  };
  constexpr size_t kHosts = 300;
  auto kind = [&](size_t host) -> const Case& {
    return host % 2 == 0 ? cases[0] : cases[1 + host / 2 % (std::size(cases) - 1)];
  };
  std::vector<std::unique_ptr<BareHost>> hosts;
  ProcessFigures most = before;
  for (size_t i = 0; i < kHosts; ++i) {
    hosts.push_back(std::make_unique<BareHost>(phone.phone.port()));
    SendSome(*hosts.back(), kind(i).bytes);
    ProcessFigures now = FiguresOf(pid);
    most = {std::max(most.resident_kb, now.resident_kb), std::max(most.threads, now.threads)};
  }
  ProcessFigures after = FiguresOf(pid);
  most = {std::max(most.resident_kb, after.resident_kb), std::max(most.threads, after.threads)};
  RecordProperty("threads", std::to_string(before.threads) + " before, " + std::to_string(most.threads) + " at most");
  RecordProperty("resident_kb", std::to_string(before.resident_kb) + " before, " + std::to_string(most.resident_kb) +
                                    " at most");
  // Without bounds each such host held a thread, and half of them a buffer
  // of 1 MiB: 150 MiB. The address sanitizer's runtime keeps freed memory
  // for a while (its quarantine) and a cache per thread made: more room there.
  EXPECT_LE(most.threads, before.threads + 16);
  EXPECT_LE(most.resident_kb, before.resident_kb + (kAddressSanitizer ? 96 : 32) * 1024);

  // Each is hung up on: at once, or when its login time is over.
  for (size_t i = 0; i < hosts.size(); ++i) {
    std::vector<BareHost::Message> messages;
    ASSERT_TRUE(hosts[i]->ReceiveUntilHungUp(&messages, 60)) << kind(i).what;
    for (const BareHost::Message& message : messages)
      EXPECT_NE(CommandName(message.header.command), "CNXN") << kind(i).what;
  }
  hosts.clear();
  // The threads go with them, and a host with a trusted key gets in.
  ProcessFigures end = FiguresOf(pid);
  for (int i = 0; i < 800 && end.threads > before.threads; ++i) {
    usleep(25000);
    end = FiguresOf(pid);
  }
  EXPECT_LE(end.threads, before.threads);
  BareHost trusted(phone.phone.port());
  auto sign = [&](const std::string& token) { return phone.trusted.Sign(token); };
  EXPECT_EQ(CommandName(trusted.SignIn(sign).header.command), "CNXN");
}

TEST(AdbBounds, StopEndsTheServingProcessWhateverItsConnectionsDo) {
  TrustingPhone phone;
  const ServedPhone& served = phone.phone.served().phone();
  pid_t pid = served.Status().pid;
  auto sign = [&](const std::string& token) { return phone.trusted.Sign(token); };
  ASSERT_EQ(RunCaptured(served, {"mkfifo", "/data/local/tmp/fifo"}).status, 0);

  BareHost waiting(phone.phone.port());  // offers a key and waits
  SendSome(waiting, Message(kCnxn, kVersion, kMaxPayload, "host::") +
                        Message(kAuth, kAuthPublicKey, 0, TestKey().line + '\0'));
  BareHost half(phone.phone.port());  // half a header
  SendSome(half, Header(kCnxn, kVersion, kMaxPayload, 0).substr(0, 10));
  BareHost never_reads(phone.phone.port());  // a command writing, never read
  ASSERT_EQ(CommandName(never_reads.SignIn(sign).header.command), "CNXN");
  never_reads.Send(kOpen, 1, 0, std::string("exec:yes") + '\0');
  BareHost pulling(phone.phone.port());  // a pull of a FIFO nobody writes
  ASSERT_EQ(CommandName(pulling.SignIn(sign).header.command), "CNXN");
  pulling.Send(kOpen, 1, 0, std::string("sync:") + '\0');
  BareHost::Message okay;
  ASSERT_TRUE(pulling.Receive(&okay));
  std::string path = "/data/local/tmp/fifo";
  std::string recv = "RECV";
  PutU32(recv, static_cast<uint32_t>(path.size()));
  pulling.Send(kWrte, 1, okay.header.arg0, recv + path);
  BareHost left(phone.phone.port());  // a command whose stream was closed goes on
  ASSERT_EQ(CommandName(left.SignIn(sign).header.command), "CNXN");
  left.Send(kOpen, 1, 0, std::string("exec:sleep 1000") + '\0');
  ASSERT_TRUE(left.Receive(&okay));
  left.Send(kClse, 1, okay.header.arg0);
  for (int i = 0; i < 800 && RunCaptured(served, {"pgrep", "-x", "sleep"}).status != 0; ++i) usleep(25000);

  Captured stopped = RunHost({"timeout", "60", PhonesimPath(), "--state", phone.phone.served().state_dir(), "stop"});
  EXPECT_EQ(stopped.status, 0) << stopped.err;
  bool alive = true;
  for (int i = 0; i < 800 && alive; ++i) {
    alive = FiguresOf(pid).threads > 0;
    if (alive) usleep(25000);
  }
  EXPECT_FALSE(alive) << "the serving process " << pid << " lives on";
}

}  // namespace
}  // namespace sim::adb
