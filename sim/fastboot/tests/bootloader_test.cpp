// The bootloader's answers on a state folder of their own, without a
// connection: its variables from the profile, whole partitions, the lock.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "bootloader.h"

namespace sim::fastboot {
namespace {

// Fixture that gives each test a temporary state folder of its own, removed with everything in it
// when the test ends; bootloaders and downloads made in a test all point at that folder.
class BootloaderTest : public ::testing::Test {
 protected:
  BootloaderTest() {
    // mkdtemp replaces the six X characters in place, which is why the pattern is a writable array
    // and not a string literal.
    char pattern[] = "/tmp/bootloader-test.XXXXXX";
    if (mkdtemp(pattern) == nullptr) ADD_FAILURE() << "mkdtemp";
    dir_ = pattern;
  }
  ~BootloaderTest() override { std::filesystem::remove_all(dir_); }

  // "p" is the name ParseProfile puts before its error messages (as in "p:1: ..."), and "SERIAL7"
  // is what getvar:serialno answers.
  Bootloader Make(const std::string& profile) { return Bootloader(dir_, ParseProfile(profile, "p"), "SERIAL7"); }
  Reply Say(Bootloader& bootloader, const std::string& packet, const Download& download) {
    // The optional from ParseCommand is dereferenced unchecked, so every packet a test sends
    // through here must be one the parser accepts.
    return bootloader.Handle(*ParseCommand(packet), download);
  }
  // A complete download of `bytes`.
  void Fill(Download& download, const std::string& bytes) {
    // Begin announces the size and Append must supply exactly that many bytes before complete()
    // holds; flash refuses a download that is not complete.
    ASSERT_TRUE(download.Begin(static_cast<uint32_t>(bytes.size())));
    ASSERT_TRUE(download.Append(bytes.data(), bytes.size()));
    ASSERT_TRUE(download.complete());
  }
  // A partition whose image file cannot be opened reads as "(none)", so an empty image ("") and
  // one never written are told apart.
  std::string Image(const std::string& partition) {
    std::ifstream in(dir_ + "/partitions/" + partition + ".img");
    std::stringstream text;
    text << in.rdbuf();
    return in ? text.str() : "(none)";
  }
  std::string dir_;
};

TEST_F(BootloaderTest, AnswersItsVariablesFromTheProfileOverTheDefaults) {
  Bootloader bootloader = Make(
      "ro.product.device=simx1\n"
      "bootloader.version-bootloader=SIMBL-7\n"
      "bootloader.max-download-size=1048576\n"
      "bootloader.slot-count=2\n"
      "bootloader.current-slot=b\n"
      "partition.boot_a=32M\n"
      "partition.boot_b=32M\n"
      "partition.boot=\n"
      "partition.persist=4K,ext4\n");
  // A null value stands for a FAIL reply with the message "Variable not found". Sizes come back in
  // hex: max-download-size 1048576 as eight digits, 0x00100000, and partition sizes as sixteen, so
  // boot_a's 32M, 33554432 bytes, is 0x0000000002000000 and 4K is 0x0000000000001000.
  // version-baseband, secure and partition-type:system are not in this profile and come from the
  // defaults. partition.boot has an empty value and no size of its own, yet has-slot:boot is yes
  // beside boot_a and boot_b.
  const struct {
    const char* name;
    const char* value;  // nullptr: FAIL
  } cases[] = {
      {"version", "0.4"},
      {"product", "simx1"},
      {"serialno", "SERIAL7"},
      {"version-bootloader", "SIMBL-7"},
      {"version-baseband", "VSMD-A11-1.0"},
      {"secure", "yes"},
      {"unlocked", "no"},
      {"max-download-size", "0x00100000"},
      {"is-userspace", "no"},
      {"slot-count", "2"},
      {"current-slot", "b"},
      {"partition-size:boot_a", "0x0000000002000000"},
      {"partition-size:persist", "0x0000000000001000"},
      {"partition-type:persist", "ext4"},
      {"partition-type:system", "ext4"},
      {"partition-type:dtbo", "raw"},
      {"has-slot:boot", "yes"},
      {"has-slot:system", "no"},
      {"is-logical:system", "no"},
      {"partition-size:boot", nullptr},
      {"has-slot:nothing", nullptr},
      {"color", nullptr},
  };
  // A download that never began; getvar needs no data.
  Download none(dir_);
  for (const auto& c : cases) {
    Reply reply = Say(bootloader, std::string("getvar:") + c.name, none);
    EXPECT_EQ(reply.kind, c.value ? "OKAY" : "FAIL") << c.name;
    EXPECT_EQ(reply.message, c.value ? c.value : "Variable not found") << c.name;
  }
  // getvar:all gives every variable as a name:value info line in the order of the single cases
  // above, so product is at index 1 and current-slot at index 10. Partition variables keep the
  // partition name as a middle field.
  Reply all = Say(bootloader, "getvar:all", none);
  EXPECT_EQ(all.kind, "OKAY");
  ASSERT_GE(all.info.size(), 11u);
  EXPECT_EQ(all.info[1], "product:simx1");
  EXPECT_EQ(all.info[10], "current-slot:b");
  EXPECT_NE(std::find(all.info.begin(), all.info.end(), "partition-type:persist:ext4"), all.info.end());
}

TEST_F(BootloaderTest, RefusesABadBootloaderLineInTheProfile) {
  const struct {
    const char* text;
    const char* says;
  } cases[] = {
      {"bootloader.unlocked=maybe\n", "p:1: bootloader.unlocked: yes or no"},
      {"bootloader.max-download-size=12\n", "p:1: bootloader.max-download-size: a number of bytes from 4096 to 4294967295"},
      {"bootloader.max-download-size=4294967296\n",
       "p:1: bootloader.max-download-size: a number of bytes from 4096 to 4294967295"},
      {"bootloader.colour=red\n", "p:1: bootloader.colour: not a bootloader key"},
      {"bootloader.slot-count=3\n", "p:1: bootloader.slot-count: 0 or 2"},
      {"#\nbootloader.oem.=x\n", "p:2: bootloader.oem.: oem.NAME with a plain name"},
      {"partition.boot=lots\n", "p:1: partition.boot takes SIZE[,TYPE] (bytes, or with K, M or G), not \"lots\""},
      {"partition.boot=0\n", "p:1: partition.boot takes SIZE[,TYPE] (bytes, or with K, M or G), not \"0\""},
      {"partition.../x=4K\n", "p:1: not a partition name: ../x"},
      {"partition.boot=4K,ext/4\n", "p:1: not a partition type: ext/4"},
  };
  for (const auto& c : cases) {
    try {
      ParseProfile(c.text, "p");
      // Reached only when ParseProfile accepted the text without throwing.
      ADD_FAILURE() << c.text << " taken";
    } catch (const std::invalid_argument& error) {
      EXPECT_STREQ(error.what(), c.says);
    }
  }
}

// The profile unlocks the device so flash and erase are allowed; tiny holds 8 bytes, so the 8-byte
// image fits exactly and the 9-byte one is one byte too many.
TEST_F(BootloaderTest, ReplacesAPartitionWholeOrNotAtAll) {
  Bootloader bootloader = Make("bootloader.unlocked=yes\npartition.tiny=8\n");
  Download download(dir_);
  Fill(download, "12345678");
  EXPECT_EQ(Say(bootloader, "flash:tiny", download).kind, "OKAY");
  EXPECT_EQ(Image("tiny"), "12345678");
  // A bigger image, a missing partition, a download cut short: the image
  // before stays.
  Fill(download, "123456789");
  // Fill reuses the same Download, so Begin must succeed on one that is already complete.
  EXPECT_EQ(Say(bootloader, "flash:tiny", download).message, "size too large");
  // The 9-byte download is still complete here, so only the unknown name can cause this refusal.
  EXPECT_EQ(Say(bootloader, "flash:huge", download).message, "partition does not exist");
  // 4 bytes announced and 2 given leaves the download incomplete.
  ASSERT_TRUE(download.Begin(4));
  ASSERT_TRUE(download.Append("ab", 2));
  EXPECT_EQ(Say(bootloader, "flash:tiny", download).message, "no image downloaded");
  EXPECT_EQ(Image("tiny"), "12345678");
  // The flashed image is no longer the download's: a new download changes it not.
  Fill(download, "abc");
  EXPECT_EQ(Say(bootloader, "flash:tiny", download).kind, "OKAY");
  EXPECT_EQ(Say(bootloader, "flash:tiny", download).kind, "OKAY");  // the same download again
  // The flashes leave no tiny.img.new file next to the image.
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/partitions/tiny.img.new"));
  // Refilling the download and then discarding it leaves the stored image as it was, so the
  // flashed image holds its own copy of the bytes.
  Fill(download, "xyz");
  EXPECT_EQ(Image("tiny"), "abc");
  download.Discard();
  EXPECT_EQ(Image("tiny"), "abc");
  // Erase empties the image rather than removing it: Image gives "" and not "(none)".
  EXPECT_EQ(Say(bootloader, "erase:tiny", download).kind, "OKAY");
  EXPECT_EQ(Image("tiny"), "");
  // Nothing but the images is left behind.
  for (const auto& entry : std::filesystem::directory_iterator(dir_ + "/partitions"))
    EXPECT_EQ(entry.path().extension(), ".img") << entry.path();
  // The discarded download and the flashes leave nothing at all in the bootloader folder.
  for (const auto& entry : std::filesystem::directory_iterator(dir_ + "/bootloader"))
    ADD_FAILURE() << "left: " << entry.path();
}

// The profile sets no lock, so the device starts locked. The steps run in order and each sees the
// lock state the one before left. flash:userdata uses the 4-byte download filled below, after the
// unlock. 10000001 is over the download limit, and an accepted size is echoed back as eight hex
// digits in a DATA reply.
TEST_F(BootloaderTest, KeepsItsLockInTheStateAndWipesUserdataWhenItChanges) {
  Bootloader bootloader = Make("bootloader.oem.device-info=Device unlocked: see getvar\n");
  Download download(dir_);
  Fill(download, "data");
  const struct {
    const char* packet;
    const char* kind;
    const char* message;
  } steps[] = {
      {"flash:boot", "FAIL", "Flashing is not allowed in Lock State"},
      {"erase:boot", "FAIL", "Erasing is not allowed in Lock State"},
      {"flashing lock", "FAIL", "Device already locked"},
      {"flashing unlock", "OKAY", ""},
      {"flashing unlock", "FAIL", "Device already unlocked"},
      {"flash:userdata", "OKAY", ""},
      {"flashing sideways", "FAIL", "unknown command"},
      {"oem unlock-critical", "FAIL", "unknown command"},
      {"download:0", "FAIL", "invalid download size"},
      {"download:10000001", "FAIL", "data too large"},
      {"download:00000400", "DATA", "00000400"},
      {"boot", "FAIL", "unknown command"},
  };
  for (const auto& step : steps) {
    Reply reply = Say(bootloader, step.packet, download);
    EXPECT_EQ(reply.kind, step.kind) << step.packet;
    EXPECT_EQ(reply.message, step.message) << step.packet;
  }
  // This flash came after the unlock, so the image is not touched by any wipe the unlock made.
  EXPECT_EQ(Image("userdata"), "data");
  // Another bootloader on the same state (the phone rebooted) is unlocked too.
  Bootloader after = Make("");
  EXPECT_EQ(Say(after, "getvar:unlocked", download).message, "yes");
  EXPECT_EQ(Say(after, "flashing lock", download).kind, "OKAY");
  // Locking through the second bootloader empties userdata.
  EXPECT_EQ(Image("userdata"), "");
  // The first bootloader, still alive, reads the lock from the state as well and sees the change
  // made through the other.
  EXPECT_EQ(Say(bootloader, "getvar:unlocked", download).message, "no");
  // oem device-info answers with the profile's bootloader.oem.device-info text as one info line,
  // whatever that text says about the lock.
  Reply oem = Say(bootloader, "oem device-info", download);
  EXPECT_EQ(oem.kind, "OKAY");
  EXPECT_EQ(oem.info, std::vector<std::string>{"Device unlocked: see getvar"});
}

}  // namespace
}  // namespace sim::fastboot
