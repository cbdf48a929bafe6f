// What the host sends before it closes its side arrives whole, then the end
// of input; the command ends on its own (or on its next write to the closed
// stream); a shell-protocol packet of any length is streamed through.
#include <gtest/gtest.h>

#include <random>

#include "adb_testing.h"
#include "state/state_files.h"

namespace sim::adb {
namespace {

std::string RandomBytes(size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& byte : bytes) byte = static_cast<char>(random());
  return bytes;
}

// The phone's file once it is `wanted` (or after 60 s, as it is then).
std::string WaitForFile(const std::string& path, const std::string& wanted) {
  std::string now;
  for (int i = 0; i < 2400 && (now = ReadWholeFile(path)) != wanted; ++i) usleep(25000);
  return now;
}

TEST(AdbStreams, InputSentBeforeTheHostClosesArrivesWhole) {
  SKIP_WITHOUT_ADB();
  AdbPhone phone({"--adb-insecure"});
  AdbHost host;
  host.Connect(phone.address());
  std::string input = RandomBytes(5 * 1024 * 1024, 7);
  std::string local = host.home() + "/input.bin";
  std::ofstream(local, std::ios::binary) << input;
  // (A raw shell has no end of input to give: its host closes nothing.)
  struct Case {
    const char* what;
    std::vector<std::string> adb;  // the command's words after "adb -s SERIAL"
    const char* file;              // on the phone, under /data/local/tmp
  } cases[] = {
      {"exec-in", {"exec-in", "cat > /data/local/tmp/exec-in.bin"}, "exec-in.bin"},
      {"the shell protocol", {"shell", "-T", "cat > /data/local/tmp/v2.bin"}, "v2.bin"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> argv = host.Command({"-s", phone.address()});
    argv.insert(argv.end(), c.adb.begin(), c.adb.end());
    std::string line;
    for (const std::string& word : argv) line += "'" + word + "' ";
    Captured run = RunHost({"sh", "-c", "timeout 120 " + line + "< " + local});
    EXPECT_EQ(run.status, 0) << c.what << ": " << run.err;
    // A raw stream's command may still be writing when adb is done.
    std::string arrived = WaitForFile(phone.served().state_dir() + "/data/local/tmp/" + c.file, input);
    EXPECT_EQ(arrived.size(), input.size()) << c.what;
    EXPECT_TRUE(arrived == input) << c.what;
  }
}

// Opens `service` on a connection made by hand; the phone's id of the stream.
uint32_t Open(BareHost& host, uint32_t id, const std::string& service) {
  host.Send(kOpen, id, 0, service + '\0');
  BareHost::Message reply;
  while (host.Receive(&reply))
    if (reply.header.arg1 == id) return reply.header.command == kOkay ? reply.header.arg0 : 0;
  return 0;
}

TEST(AdbStreams, ShellProtocolStdinPacketOfFourMebibytes) {
  AdbPhone phone({"--adb-insecure"});
  BareHost host(phone.port());
  ASSERT_FALSE(host.Handshake().empty());
  uint32_t local = Open(host, 1, "shell,v2,raw:cat > /data/local/tmp/big; wc -c < /data/local/tmp/big");
  ASSERT_NE(local, 0u);
  std::string data = RandomBytes(4 * 1024 * 1024, 9);
  // One stdin packet, carried by several transport messages, then stdin closed.
  std::string stream = EncodeShellPacket(kShellStdin, data.data(), data.size()) +
                       EncodeShellPacket(kShellCloseStdin, nullptr, 0);
  ASSERT_TRUE(host.WriteStream(1, local, stream, kMaxPayload));
  std::string out;
  int status = -1;
  ShellPacketReader packets;
  BareHost::Message message;
  while (host.Receive(&message, 60) && message.header.command != kClse) {
    if (message.header.command != kWrte) continue;
    host.Send(kOkay, 1, local);
    packets.Feed(message.payload.data(), message.payload.size());
    ShellPacketReader::Piece piece;
    while (packets.Next(&piece)) {
      if (piece.id == kShellStdout) out += piece.data;
      if (piece.id == kShellExit) status = static_cast<uint8_t>(piece.data[0]);
    }
  }
  EXPECT_EQ(out, "4194304\n");
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(ReadWholeFile(phone.served().state_dir() + "/data/local/tmp/big") == data);
}

TEST(AdbStreams, ACommandEndsOnItsOwnAfterTheHostClosedItsStream) {
  AdbPhone phone({"--adb-insecure"});
  BareHost host(phone.port());
  ASSERT_FALSE(host.Handshake().empty());
  std::string tmp = phone.served().state_dir() + "/data/local/tmp/";

  // Reads its input to the end after the host is gone, then writes a file:
  // not killed for the host's close.
  uint32_t reader = Open(host, 1, "exec:read line; sleep 1; echo \"$line\" > /data/local/tmp/line");
  ASSERT_NE(reader, 0u);
  ASSERT_TRUE(host.WriteStream(1, reader, "hello\n", 4096));
  host.Send(kClse, 1, reader);
  EXPECT_EQ(WaitForFile(tmp + "line", "hello\n"), "hello\n");

  // Never stops writing: its next write to the closed stream ends it.
  uint32_t writer = Open(host, 2, "exec:echo $$ > /data/local/tmp/yes.pid; exec yes");
  ASSERT_NE(writer, 0u);
  std::string pid;
  for (int i = 0; i < 800 && (pid = ReadWholeFile(tmp + "yes.pid")).empty(); ++i) usleep(25000);
  ASSERT_FALSE(pid.empty());
  pid.pop_back();
  host.Send(kClse, 2, writer);
  bool running = true;
  for (int i = 0; i < 800 && running; ++i) {
    running = RunCaptured(phone.served().phone(), {"sh", "-c", "kill -0 " + pid}).status == 0;
    if (running) usleep(25000);
  }
  EXPECT_FALSE(running) << "yes, process " << pid << " on the phone";
}

}  // namespace
}  // namespace sim::adb
