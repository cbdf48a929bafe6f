// The wire formats: message headers, shell packets, file service requests
// and the phone's path rules.
#include "wire.h"

#include <gtest/gtest.h>

#include <random>

namespace sim::adb {
namespace {

TEST(AdbWire, ChecksHeaders) {
  std::string good = EncodeMessage(kWrte, 7, 9, "abc", 3, true);
  ASSERT_EQ(good.size(), kHeaderSize + 3);
  Header header = DecodeHeader(reinterpret_cast<const uint8_t*>(good.data()));
  EXPECT_EQ(header.command, kWrte);
  EXPECT_EQ(header.arg0, 7u);
  EXPECT_EQ(header.arg1, 9u);
  EXPECT_EQ(header.length, 3u);
  EXPECT_EQ(header.check, static_cast<uint32_t>('a' + 'b' + 'c'));
  EXPECT_EQ(HeaderProblem(header, 4096), nullptr);
  EXPECT_STREQ(HeaderProblem(header, 2), "payload longer than agreed");
  Header bad_magic = header;
  bad_magic.magic ^= 1;
  EXPECT_STREQ(HeaderProblem(bad_magic, 4096), "bad magic");
  Header unknown = {0x41414141, 0, 0, 0, 0, ~0x41414141u};
  EXPECT_STREQ(HeaderProblem(unknown, 4096), "unknown command");
  EXPECT_EQ(CommandName(kCnxn), "CNXN");
  EXPECT_EQ(Checksum("\xff\xff", 2), 510u);  // bytes are unsigned
}

TEST(AdbWire, SplitsShellPacketsHoweverTheStreamIsCut) {
  std::string stream = EncodeShellPacket(kShellStdout, "hello", 5) + EncodeShellPacket(kShellStderr, "", 0) +
                       EncodeShellPacket(kShellExit, "\x03", 1);
  std::mt19937 random(1);
  for (int round = 0; round < 50; ++round) {
    ShellPacketReader reader;
    std::vector<ShellPacketReader::Packet> packets;
    for (size_t at = 0; at < stream.size();) {
      size_t piece = std::min<size_t>(1 + random() % 6, stream.size() - at);
      ASSERT_TRUE(reader.Feed(stream.data() + at, piece));
      at += piece;
      ShellPacketReader::Packet packet;
      while (reader.Next(&packet)) packets.push_back(packet);
    }
    ASSERT_EQ(packets.size(), 3u);
    EXPECT_EQ(packets[0].id, kShellStdout);
    EXPECT_EQ(packets[0].data, "hello");
    EXPECT_EQ(packets[1].data, "");
    EXPECT_EQ(packets[2].id, kShellExit);
    EXPECT_EQ(packets[2].data, "\x03");
  }
  ShellPacketReader reader;
  const std::string huge("\x00\xff\xff\xff\xff", 5);  // stdout, 4 GiB
  EXPECT_FALSE(reader.Feed(huge.data(), 5));
  ShellPacketReader::Packet packet;
  EXPECT_FALSE(reader.Next(&packet));
}

TEST(AdbWire, ParsesWindowSizes) {
  WindowSize size;
  ASSERT_TRUE(ParseWindowSize(std::string("24x80,640x480") + '\0', &size));
  EXPECT_EQ(size.rows, 24);
  EXPECT_EQ(size.cols, 80);
  EXPECT_EQ(size.x_pixels, 640);
  EXPECT_EQ(size.y_pixels, 480);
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
  for (const Case& c : cases)
    EXPECT_EQ(SyncRequestProblem(SyncRequest{c.id, c.length}, c.in_send) == nullptr, c.good)
        << CommandName(c.id) << " " << c.length << (c.in_send ? " in a send" : "");
  std::string path;
  uint32_t mode = 0;
  ASSERT_TRUE(ParseSendTarget("/data/local/tmp/a,b,33188", &path, &mode));
  EXPECT_EQ(path, "/data/local/tmp/a,b");
  EXPECT_EQ(mode, 33188u);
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
  for (const Case& c : cases) EXPECT_EQ(NormalPhonePath(c.path), c.normal) << c.path;
}

}  // namespace
}  // namespace sim::adb
