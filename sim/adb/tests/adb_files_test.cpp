// adb push and pull through the real adb client: round trips with modes and
// times, the firmware image flashed byte for byte, and the paths a phone
// refuses.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <random>

#include "adb_testing.h"

namespace fs = std::filesystem;

namespace sim::adb {
namespace {

void WriteFile(const std::string& path, const std::string& bytes, mode_t mode, time_t mtime) {
  std::ofstream(path, std::ios::binary) << bytes;
  chmod(path.c_str(), mode);
  utimbuf times = {mtime, mtime};
  utime(path.c_str(), &times);
}

std::string RandomBytes(size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& byte : bytes) byte = static_cast<char>(random());
  return bytes;
}

class AdbFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    SKIP_WITHOUT_ADB();
    phone_ = std::make_unique<AdbPhone>(std::vector<std::string>{"--adb-insecure"});
    host_ = std::make_unique<AdbHost>();
    host_->Connect(phone_->address());
    local_ = host_->home() + "/files";
    fs::create_directories(local_);
  }
  Captured Adb(const std::vector<std::string>& args) { return host_->On(phone_->address(), args); }
  std::string OnPhone(const std::string& path) { return phone_->served().state_dir() + path; }

  std::unique_ptr<AdbPhone> phone_;
  std::unique_ptr<AdbHost> host_;
  std::string local_;
};

TEST_F(AdbFiles, PushesAndPullsFilesAndFoldersKeepingModeAndTime) {
  WriteFile(local_ + "/tool.sh", "#!/bin/sh\necho tool ran\n", 0750, 1600000000);
  fs::create_directories(local_ + "/cfg/sub");
  WriteFile(local_ + "/cfg/a.txt", "alpha\n", 0640, 1500000000);
  WriteFile(local_ + "/cfg/sub/b.bin", RandomBytes(200000, 1), 0600, 1400000000);

  // Into a folder ("/vendor/bin/"), under a new name, and a whole folder.
  ASSERT_EQ(Adb({"push", local_ + "/tool.sh", "/vendor/bin/"}).status, 0);
  ASSERT_EQ(Adb({"push", local_ + "/cfg/a.txt", "/mnt/vendor/nvcfg/station.txt"}).status, 0);
  ASSERT_EQ(Adb({"push", local_ + "/cfg", "/data/local/tmp/"}).status, 0);
  struct stat info;
  ASSERT_EQ(stat(OnPhone("/vendor/bin/tool.sh").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0750u);
  EXPECT_EQ(info.st_mtime, 1600000000);
  EXPECT_EQ(ReadAll(OnPhone("/mnt/vendor/nvcfg/station.txt")), "alpha\n");
  EXPECT_EQ(ReadAll(OnPhone("/data/local/tmp/cfg/sub/b.bin")), ReadAll(local_ + "/cfg/sub/b.bin"));
  // What was pushed is the phone's own: its shell sees it, and runs it.
  EXPECT_EQ(Adb({"shell", "tool.sh"}).out, "tool ran\n");
  EXPECT_EQ(Adb({"shell", "cat /data/local/tmp/cfg/a.txt"}).out, "alpha\n");
  Captured listed = Adb({"shell", "ls /data/local/tmp/cfg"});
  EXPECT_EQ(listed.out, "a.txt\nsub\n");

  // Pulled back (-a: with times), the same bytes, modes and times.
  ASSERT_EQ(Adb({"pull", "-a", "/data/local/tmp/cfg", local_ + "/back"}).status, 0);
  EXPECT_EQ(ReadAll(local_ + "/back/sub/b.bin"), ReadAll(local_ + "/cfg/sub/b.bin"));
  ASSERT_EQ(stat((local_ + "/back/a.txt").c_str(), &info), 0);
  EXPECT_EQ(info.st_mtime, 1500000000);
  ASSERT_EQ(Adb({"pull", "/vendor/bin/tool.sh", local_ + "/tool.back"}).status, 0);
  EXPECT_EQ(ReadAll(local_ + "/tool.back"), "#!/bin/sh\necho tool ran\n");
}

TEST_F(AdbFiles, AFirmwareImagePushedAndFlashedArrivesByteForByte) {
  std::string image = RandomBytes(524288, 7);
  WriteFile(local_ + "/fw.bin", image, 0644, 1700000000);
  phone_->served().phone().Script("set emmc.fw_rev 5\nset emmc.install_revision 6\n");
  ASSERT_EQ(Adb({"push", local_ + "/fw.bin", "/vendor/bin/"}).status, 0);
  Captured flashed = Adb({"shell", "fwlift_micron do /vendor/bin/fw.bin /dev/block/mmcblk0 15 6 5"});
  EXPECT_EQ(flashed.status, 0) << flashed.out << flashed.err;
  EXPECT_EQ(phone_->served().phone().DriverState("emmc.fw_rev"), "6");
  EXPECT_EQ(phone_->served().phone().DriverState("emmc.last_image_bytes"), "524288");
  bool found = false;
  for (const auto& entry : fs::directory_iterator(OnPhone("/emmc")))
    if (ReadAll(entry.path().string()) == image) found = true;
  EXPECT_TRUE(found) << "no image the eMMC received is the one pushed";
}

TEST_F(AdbFiles, RefusesPathsOutsideThePhonesWritableTree) {
  WriteFile(local_ + "/f", "x", 0644, 1700000000);
  struct Case {
    const char* destination;
    const char* error;
  } cases[] = {
      {"/system/bin/f", "remote couldn't create file: Read-only file system"},
      {"/etc/f", "remote couldn't create file: Read-only file system"},
      {"/data/../../../etc/f", "remote couldn't create file: Read-only file system"},
      {"/proc/f", "remote couldn't create file: No such file or directory"},
      {"/f", "remote couldn't create file: Read-only file system"},
  };
  for (const Case& c : cases) {
    Captured pushed = Adb({"push", local_ + "/f", c.destination});
    EXPECT_NE(pushed.status, 0) << c.destination;
    // adb prints its errors on stdout when that is no terminal.
    std::string said = pushed.out + pushed.err;
    EXPECT_NE(said.find(c.error), std::string::npos) << c.destination << ": " << said;
  }
  EXPECT_FALSE(fs::exists("/etc/f"));
  // ".." inside the phone stays inside it, links are followed as the phone would.
  ASSERT_EQ(Adb({"shell", "ln -s /vendor/bin /data/local/tmp/bin"}).status, 0);
  ASSERT_EQ(Adb({"push", local_ + "/f", "/data/local/tmp/bin/../../../vendor/bin/g"}).status, 0);
  ASSERT_EQ(Adb({"push", local_ + "/f", "/data/local/tmp/bin/h"}).status, 0);
  EXPECT_TRUE(fs::exists(OnPhone("/vendor/bin/g")));
  EXPECT_TRUE(fs::exists(OnPhone("/vendor/bin/h")));
  Captured missing = Adb({"pull", "/data/local/tmp/none", local_ + "/none"});
  EXPECT_NE(missing.status, 0);
  EXPECT_NE((missing.out + missing.err).find("No such file or directory"), std::string::npos) << missing.err;
}

TEST_F(AdbFiles, APushCutOffMidFileLeavesNoFile) {
  BareHost bare(phone_->port());
  ASSERT_FALSE(bare.Handshake().empty());
  bare.Send(kOpen, 1, 0, std::string("sync:") + '\0');
  BareHost::Message reply;
  ASSERT_TRUE(bare.Receive(&reply));
  ASSERT_EQ(reply.header.command, kOkay);
  std::string request;
  std::string target = "/data/local/tmp/cut.bin,33188";
  PutU32(request, SyncId("SEND"));
  PutU32(request, static_cast<uint32_t>(target.size()));
  request += target;
  PutU32(request, SyncId("DATA"));
  PutU32(request, 1000);
  request += std::string(400, 'c');  // of the 1000 promised
  bare.Send(kWrte, 1, reply.header.arg0, request);
  ASSERT_TRUE(bare.Receive(&reply));
  EXPECT_EQ(reply.header.command, kOkay);
  // The phone has begun the file before the stream goes: else the check
  // below could look before the file was ever there.
  for (int i = 0; i < 1000 && fs::is_empty(OnPhone("/data/local/tmp")); ++i) usleep(10000);
  ASSERT_FALSE(fs::is_empty(OnPhone("/data/local/tmp")));
  bare.Send(kClse, 1, reply.header.arg0);
  // Once the stream is gone, nothing is left, under any name.
  for (int i = 0; i < 1000 && !fs::is_empty(OnPhone("/data/local/tmp")); ++i) usleep(10000);
  EXPECT_TRUE(fs::is_empty(OnPhone("/data/local/tmp")));
}

}  // namespace
}  // namespace sim::adb
