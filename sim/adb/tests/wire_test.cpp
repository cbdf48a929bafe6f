// The wire formats: message headers, shell packets, file service requests
// and the phone's path rules.
#include "wire.h"

#include <gtest/gtest.h>

#include <random>

namespace sim::adb {
namespace {

TEST(AdbWire, ChecksHeaders) {
  // The last argument asks for a checksum, which is the byte sum 97 + 98 + 99 = 294.
  std::string good = EncodeMessage(kWrte, 7, 9, "abc", 3, true);
  ASSERT_EQ(good.size(), kHeaderSize + 3);
  Header header = DecodeHeader(reinterpret_cast<const uint8_t*>(good.data()));
  EXPECT_EQ(header.command, kWrte);
  EXPECT_EQ(header.arg0, 7u);
  EXPECT_EQ(header.arg1, 9u);
  EXPECT_EQ(header.length, 3u);
  EXPECT_EQ(header.check, static_cast<uint32_t>('a' + 'b' + 'c'));
  EXPECT_EQ(HeaderProblem(header, 4096), nullptr);
  // A limit of 2 against a payload of 3 is refused.
  EXPECT_STREQ(HeaderProblem(header, 2), "payload longer than agreed");
  Header bad_magic = header;
  // Flipping one bit breaks magic's tie to the command.
  bad_magic.magic ^= 1;
  EXPECT_STREQ(HeaderProblem(bad_magic, 4096), "bad magic");
  // A command no constant names, with magic set to its complement, so only the command check can
  // fail.
  Header unknown = {0x41414141, 0, 0, 0, 0, ~0x41414141u};
  EXPECT_STREQ(HeaderProblem(unknown, 4096), "unknown command");
  EXPECT_EQ(CommandName(kCnxn), "CNXN");
  EXPECT_EQ(Checksum("\xff\xff", 2), 510u);  // bytes are unsigned
}

// Whole packets from a stream fed in pieces of at most `cut` bytes; no
// piece handed on is longer than what one feed brought.
std::vector<std::pair<uint8_t, std::string>> Packets(const std::string& stream, std::mt19937& random, size_t cut) {
  ShellPacketReader reader;
  std::vector<std::pair<uint8_t, std::string>> packets;
  for (size_t at = 0; at < stream.size();) {
    // Each feed takes 1 to cut bytes, clipped to what is left of the stream.
    size_t fed = std::min<size_t>(1 + random() % cut, stream.size() - at);
    reader.Feed(stream.data() + at, fed);
    at += fed;
    ShellPacketReader::Piece piece;
    // One feed may complete several pieces. Each piece's offset must equal the bytes gathered so
    // far for its packet, which proves the pieces come in order.
    while (reader.Next(&piece)) {
      EXPECT_LE(piece.data.size(), fed);
      // packets.back() below relies on every packet's first piece arriving before its other
      // pieces.
      if (piece.first()) packets.push_back({piece.id, ""});
      EXPECT_EQ(packets.back().second.size(), piece.offset);
      packets.back().second += piece.data;
      if (piece.last()) {
        EXPECT_EQ(packets.back().second.size(), piece.length);
      }
    }
  }
  return packets;
}

TEST(AdbWire, SplitsShellPacketsHoweverTheStreamIsCutAndHoldsNoneWhole) {
  // A fixed seed makes the cuts the same on every run.
  std::mt19937 random(1);
  std::string big(3 * 1024 * 1024 + 7, '\0');  // longer than any transport message
  for (char& byte : big) byte = static_cast<char>(random());
  struct Case {
    const char* what;
    std::vector<std::pair<uint8_t, std::string>> packets;
    size_t cut;
  } cases[] = {
      {"small packets cut anywhere", {{kShellStdout, "hello"}, {kShellStderr, ""}, {kShellExit, "\x03"}}, 6},
      {"a packet of several megabytes", {{kShellStdin, "a"}, {kShellStdin, big}, {kShellCloseStdin, ""}}, 70000},
  };
  for (const Case& c : cases) {
    std::string stream;
    for (const auto& [id, data] : c.packets) stream += EncodeShellPacket(id, data.data(), data.size());
    // Each round draws new cuts, since random keeps its state across rounds.
    for (int round = 0; round < 20; ++round) EXPECT_TRUE(Packets(stream, random, c.cut) == c.packets) << c.what;
  }
  // A packet as long as its length field allows is taken, its data passed on
  // as it comes.
  ShellPacketReader reader;
  const std::string huge("\x00\xff\xff\xff\xff" "abc", 8);  // stdin, 4 GiB - 1
  reader.Feed(huge.data(), huge.size());
  ShellPacketReader::Piece piece;
  // The reader hands on the three bytes present without waiting for the rest of the packet.
  ASSERT_TRUE(reader.Next(&piece));
  EXPECT_EQ(piece.id, kShellStdin);
  EXPECT_EQ(piece.length, 0xffffffffu);
  EXPECT_EQ(piece.data, "abc");
  // Nothing more comes out until more bytes are fed.
  EXPECT_FALSE(reader.Next(&piece));
  reader.Feed("d", 1);
  ASSERT_TRUE(reader.Next(&piece));
  // The next piece continues at offset 3 of the same packet.
  EXPECT_EQ(piece.offset, 3u);
  EXPECT_EQ(piece.data, "d");
}

TEST(AdbWire, ParsesWindowSizes) {
  WindowSize size;
  // The trailing NUL is appended the way it arrives in a payload.
  ASSERT_TRUE(ParseWindowSize(std::string("24x80,640x480") + '\0', &size));
  EXPECT_EQ(size.rows, 24);
  EXPECT_EQ(size.cols, 80);
  EXPECT_EQ(size.x_pixels, 640);
  EXPECT_EQ(size.y_pixels, 480);
  // Refused cases are an empty string, a missing pixel part or y, empty rows, an extra field, rows
  // out of range and a negative number.
  for (const char* bad : {"", "24x80", "24x80,640", "x80,1x1", "24x80,640x480x1", "99999x1,1x1", "-1x2,3x4"})
    EXPECT_FALSE(ParseWindowSize(bad, &size)) << bad;
}

TEST(AdbWire, ChecksFileServiceRequests) {
  struct Case {
    uint32_t id;
    uint32_t length;
    bool in_send;
    bool good;
  } cases[] = {
      {SyncId("STAT"), 10, false, true},
      {SyncId("LIS2"), kSyncMaxPath, false, true},
      {SyncId("RECV"), kSyncMaxPath + 1, false, false},
      {SyncId("SEND"), 20, false, true},
      {SyncId("QUIT"), 0, false, true},
      {SyncId("DATA"), 10, false, false},
      {SyncId("DATA"), kSyncMaxData, true, true},
      {SyncId("DATA"), kSyncMaxData + 1, true, false},
      {SyncId("DONE"), 0xffffffff, true, true},
      {SyncId("STAT"), 4, true, false},
      {SyncId("XXXX"), 0, false, false},
  };
  // DATA is taken only inside a send, and up to kSyncMaxData bytes. Inside a send, DONE passes
  // with any length while STAT is refused.
  for (const Case& c : cases)
    EXPECT_EQ(SyncRequestProblem(SyncRequest{c.id, c.length}, c.in_send) == nullptr, c.good)
        << CommandName(c.id) << " " << c.length << (c.in_send ? " in a send" : "");
  std::string path;
  uint32_t mode = 0;
  // The mode follows the last comma, so the path itself may contain commas. 33188 is read in
  // decimal.
  ASSERT_TRUE(ParseSendTarget("/data/local/tmp/a,b,33188", &path, &mode));
  EXPECT_EQ(path, "/data/local/tmp/a,b");
  EXPECT_EQ(mode, 33188u);
  // Refused cases are a missing comma, an empty mode, a non-digit, an empty path and a mode too
  // large for 32 bits.
  for (const char* bad : {"/a", "/a,", "/a,12x", ",33188", "/a,99999999999"})
    EXPECT_FALSE(ParseSendTarget(bad, &path, &mode)) << bad;
}

TEST(AdbWire, NormalPathsNeverLeaveTheRoot) {
  struct Case {
    const char* path;
    const char* normal;
  } cases[] = {
      {"/vendor/bin/", "/vendor/bin"},  {"//data///local/./tmp", "/data/local/tmp"}, {"/../../etc", "/etc"},
      {"/data/../..", "/"},             {"relative/x", "/relative/x"},             {"", "/"},
      {"/a/b/../../../c/..", "/"},      {"/a/..b/c", "/a/..b/c"},
  };
  // ".." at the root stays at the root, and "..b" is an ordinary name.
  for (const Case& c : cases) EXPECT_EQ(NormalPhonePath(c.path), c.normal) << c.path;
}

}  // namespace
}  // namespace sim::adb
