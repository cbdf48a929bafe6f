// The transport from a bare socket: malformed messages end their own
// connection only; the phone goes on serving the others.
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "adb_testing.h"

namespace sim::adb {
namespace {

std::string Header(uint32_t command, uint32_t arg0, uint32_t arg1, uint32_t length, uint32_t check, uint32_t magic) {
  std::string bytes;
  for (uint32_t word : {command, arg0, arg1, length, check, magic}) PutU32(bytes, word);
  return bytes;
}

// Runs a command through the shell protocol on a connection made by hand;
// what it printed on stdout and its status.
std::pair<std::string, int> ShellV2(BareHost& host, uint32_t id, const std::string& command) {
  host.Send(kOpen, id, 0, "shell,v2,raw:" + command + '\0');
  std::string out;
  int status = -1;
  BareHost::Message message;
  ShellPacketReader packets;
  while (host.Receive(&message)) {
    if (message.header.arg1 != id) continue;
    if (message.header.command == kClse) break;
    if (message.header.command != kWrte) continue;
    host.Send(kOkay, id, message.header.arg0);
    packets.Feed(message.payload.data(), message.payload.size());
    ShellPacketReader::Piece piece;
    while (packets.Next(&piece)) {
      if (piece.id == kShellStdout) out += piece.data;
      if (piece.id == kShellExit && piece.length == 1) status = static_cast<uint8_t>(piece.data[0]);
    }
  }
  return {out, status};
}

TEST(AdbTransport, AMalformedMessageEndsItsConnectionOnly) {
  AdbPhone phone({"--adb-insecure"});
  BareHost kept(phone.port());
  ASSERT_NE(kept.Handshake().find("features="), std::string::npos);
  ASSERT_EQ(ShellV2(kept, 1, "setprop vendor.before 1; echo up"), (std::pair<std::string, int>{"up\n", 0}));

  auto cnxn = [](uint32_t max) {
    std::string banner = "host::";
    return EncodeMessage(kCnxn, kVersion, max, banner.data(), banner.size(), true);
  };
  struct Case {
    const char* what;
    bool handshake;  // first connect, agreeing on 4096 bytes
    std::string bytes;
  } cases[] = {
      {"bad magic", false, Header(kCnxn, kVersion, 4096, 0, 0, 0x12345678)},
      {"a bad checksum from a host of the older version", false,
       Header(kCnxn, kVersionMin, 4096, 6, 999, ~kCnxn) + "host::"},
      {"a connect banner longer than a handshake allows", false,
       Header(kCnxn, kVersion, 4096, kHandshakePayload + 1, 0, ~kCnxn)},
      {"a payload over the agreed maximum", true, Header(kWrte, 1, 1, 4097, 0, ~kWrte)},
      {"an unknown command", true, Header(0x4b4e554a, 0, 0, 0, 0, ~0x4b4e554au)},
      {"the obsolete SYNC command", true, Header(kSync, 0, 0, 0, 0, ~kSync)},
      {"a write to a stream never opened", true, EncodeMessage(kWrte, 5, 77, "x", 1, false)},
      {"an OKAY to a stream never opened", true, EncodeMessage(kOkay, 5, 0, nullptr, 0, false)},
      {"an OPEN before the connect", false, EncodeMessage(kOpen, 1, 0, "shell:true", 11, true)},
      {"an AUTH nobody asked for", false, EncodeMessage(kAuth, kAuthSignature, 0, "sig", 3, true)},
      {"an OPEN with no stream id", true, EncodeMessage(kOpen, 0, 0, "shell:true", 11, false)},
  };
  for (const Case& c : cases) {
    BareHost bad(phone.port());
    if (c.handshake) {
      bad.SendBytes(cnxn(4096));
      BareHost::Message reply;
      ASSERT_TRUE(bad.Receive(&reply)) << c.what;
    }
    bad.SendBytes(c.bytes);
    EXPECT_TRUE(bad.HungUp()) << c.what;
  }
  // Bytes of no message at all.
  std::mt19937 random(3);
  for (int round = 0; round < 20; ++round) {
    BareHost noise(phone.port());
    std::string bytes(static_cast<size_t>(random() % 200), '\0');
    for (char& byte : bytes) byte = static_cast<char>(random());
    noise.SendBytes(bytes + std::string(kHeaderSize, '\xff'));
    EXPECT_TRUE(noise.HungUp());
  }

  // The connection made first goes on, on the same phone state.
  EXPECT_EQ(ShellV2(kept, 3, "getprop vendor.before"), (std::pair<std::string, int>{"1\n", 0}));
  BareHost fresh(phone.port());
  ASSERT_FALSE(fresh.Handshake().empty());
  EXPECT_EQ(ShellV2(fresh, 1, "exit 4").second, 4);
}

TEST(AdbTransport, NothingRunsBeforeTheHostIsAuthenticated) {
  AdbPhone phone;
  BareHost host(phone.port());
  host.Send(kCnxn, kVersion, kMaxPayload, "host::");
  BareHost::Message token;
  ASSERT_TRUE(host.Receive(&token));
  EXPECT_EQ(token.header.command, kAuth);
  EXPECT_EQ(token.header.arg0, kAuthToken);
  EXPECT_EQ(token.payload.size(), kTokenSize);
  // A signature by no trusted key gets a new token, not a connection.
  host.Send(kAuth, kAuthSignature, 0, std::string(256, 's'));
  BareHost::Message again;
  ASSERT_TRUE(host.Receive(&again));
  EXPECT_EQ(again.header.command, kAuth);
  EXPECT_NE(again.payload, token.payload);
  host.Send(kOpen, 1, 0, std::string("shell:touch /data/local/tmp/ran") + '\0');
  EXPECT_TRUE(host.HungUp());
  EXPECT_FALSE(std::filesystem::exists(phone.served().state_dir() + "/data/local/tmp/ran"));
}

}  // namespace
}  // namespace sim::adb
