// Both fwlift builds on the simulated eMMC: command line, device checks,
// revision rules, default upgrade, and the whole-image download.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "sim/phone.h"
#include "sim/timeline.h"

namespace {

// The first of the two build names; BothBuildsPrintTheSameApartFromTheLogTag runs the other one as
// well.
constexpr char kTool[] = "fwlift_micron";
constexpr char kEmmc[] = "/dev/block/mmcblk0";
constexpr char kMiscSd[] = "/dev/misc-sd";
constexpr char kImage[] = "/vendor/bin/fw.bin";
constexpr char kDefaultImage[] = "/vendor/bin/emmc.bin";
// The single EXT_CSD read request as the eMMC trace records it.
constexpr char kExtCsdRead[] = "write_flag=0 opcode=8 arg=0 flags=0x35 blksz=512 blocks=1";
// These match the Android log's info and error priority numbers.
constexpr int kInfo = 4;
constexpr int kError = 6;

// print_usage's output for this build, table lines included, ending in the line end that
// print_line adds.
const std::string kUsage = R"(Usage:
    fwlift_micron check $device
    fwlift_micron do $image_path $device $manf_id [$new_fw_revision $old_fw_revision]
Parmeters:
    $device: device node, e.g., /dev/block/mmcblk0
    $manf_id: manufacturer id, hex value without leading 0x
                0: skip checking for vendor_id and fw_revision
                02: Sandisk old
                11: Toshiba
                13: Micron
                15: Samsung
                45: Sandisk
                70: Kinston
                90: Hynix
    $new_fw_revision and $old_fw_revision: hex value without leading 0x
)";

// The FFU report of the default simulated eMMC (eMMC 5.1, FFU, revision 5).
const std::string kReport =
    "FFU support 0x01\n"
    "FFU_ARG 0x00000000\n"
    "FIRMWARE_VERSION: 0x00000000 0x00000005\n"
    "SUPPORTED_MODE_OPERATION_CODES 0x01\n"
    "FFU_STATUS 0x00\n";

// What the CID read prints for the default "3H6CAB" device of manufacturer 0x15.
const std::string kCid =
    "Manufacture ID 0x15\n"
    "Product Name 0x334836434142\n"
    "[do_read_cid]:Product Name string 3H6CAB \n"
    "Product Revision 0x01\n";

// Byte i is i * 7 + i / 512. The i * 7 part repeats every 512 bytes, because 3584 is 14 * 256, so
// the block index is added; byte 512 is then 1 rather than 0, and each block differs from the one
// before it.
std::string Pattern(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7 + i / 512);
  return bytes;
}

struct LogLine {
  int priority;
  std::string message;
  bool operator==(const LogLine&) const = default;
};

// Lets gtest print a LogLine when two lists differ.
std::ostream& operator<<(std::ostream& out, const LogLine& line) {
  return out << line.priority << " \"" << line.message << '"';
}

class FwliftPhone : public testing::Test {
 protected:
  sim::RunResult Run(std::vector<std::string> args, const char* tool = kTool) {
    // Clearing the log and the traces first leaves each run's checks with only that run's requests
    // and log entries.
    phone.ClearLog();
    phone.ClearTrace();
    // The tool name becomes argv[0], as a shell would pass it.
    args.insert(args.begin(), tool);
    return phone.Run(args);
  }

  // "do" with a firmware image of `size` bytes; revisions given when not empty.
  sim::RunResult Do(const std::string& manf_id, const std::string& new_rev = "",
                    const std::string& old_rev = "", const std::string& image = kImage) {
    std::vector<std::string> args = {"do", image, kEmmc, manf_id};
    // When either revision is given, both are passed. Do("15", "6") thus sends an empty old
    // revision, which parse_hex reads as 0, rather than a one-revision command line.
    if (!new_rev.empty() || !old_rev.empty()) {
      args.push_back(new_rev);
      args.push_back(old_rev);
    }
    return Run(args);
  }

  // The eMMC node's trace as one string per request.
  std::vector<std::string> EmmcRequests() const { return sim::Timeline(phone.Trace(kEmmc)); }

  // Counts requests with opcode=302, the write that carries the image in the traces below.
  int Downloads() const {
    int downloads = 0;
    for (const std::string& request : EmmcRequests()) {
      if (request.find("opcode=302") != std::string::npos) ++downloads;
    }
    return downloads;
  }

  std::string LastImageSent() {
    // The simulated eMMC's "emmc.last_image" state names a file holding the bytes it last
    // received.
    std::ifstream in(phone.drivers().State("emmc.last_image"), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  std::vector<LogLine> ToolLog(const std::string& tag = kTool) const {
    std::vector<LogLine> lines;
    for (const sim::LogEntry& entry : phone.Log()) {
      // Every entry must carry the expected tag, so a run under the wrong tag fails here.
      EXPECT_EQ(entry.tag, tag) << entry.message;
      lines.push_back({entry.priority, entry.message});
    }
    return lines;
  }

  sim::Phone phone;
};

// Each case ends before any device is opened. An unknown verb ends silently with 0. Too few
// arguments, or one revision only, show the usage with 0. A manufacturer without revisions shows
// the usage with 1. A bad hex digit in any argument ends with 1.
TEST_F(FwliftPhone, UsageAndArgumentErrorsNeverReachTheDevice) {
  const std::string hex_error =
      "fw revision can contains only 0~9, a~f, or A-F: Invalid argument\n";
  struct Case {
    std::vector<std::string> args;
    std::string out;
    std::string err;
    int status;
  } cases[] = {
      {{}, kUsage, "", 0},
      {{"check"}, kUsage, "", 0},
      {{"flash", kEmmc}, "", "", 0},
      {{"do", kImage}, kUsage, "", 0},
      {{"do", kImage, kEmmc}, kUsage, "", 0},
      {{"do", kImage, kEmmc, "15", "6"}, kUsage, "", 0},  // one revision only
      {{"do", kImage, kEmmc, "15"}, kUsage, "", 1},
      {{"do", kImage, kEmmc, "0x15"}, "", hex_error, 1},
      {{"do", kImage, kEmmc, "0x15", "6", "5"}, "", hex_error, 1},
      {{"do", kImage, kEmmc, "15", "6g", "5"}, "", hex_error, 1},
      {{"do", kImage, kEmmc, "15", "6", "-5"}, "", hex_error, 1},
  };
  for (const Case& c : cases) {
    std::string name;
    for (const std::string& arg : c.args) name += " " + arg;
    SCOPED_TRACE(name);
    sim::RunResult run = Run(c.args);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.status, c.status);
    // Neither the eMMC node nor the CID node may see any traffic.
    EXPECT_TRUE(phone.Trace(kEmmc).empty());
    EXPECT_TRUE(phone.Trace(kMiscSd).empty());
  }
}

TEST_F(FwliftPhone, UsageNamesTheProgramWithoutItsDirectory) {
  // A full path as argv[0] still shows only the base name in the usage.
  sim::RunResult run = phone.Run({sim::BuildDir() + "/bin/fwlift_micron"});
  EXPECT_EQ(run.out, kUsage);
  EXPECT_EQ(run.status, 0);
}

// Revision 6 gets only the refusal. Revision 7 without the support bit prints only the support
// line. With support, all five fields are printed.
TEST_F(FwliftPhone, CheckReportsTheFfuFields) {
  struct Case {
    std::string scenario;
    std::string out;
  } cases[] = {
      {"set emmc.ext_csd_rev 6", "FFU is not supported by device before eMMC 5.0\n"},
      {"set emmc.ext_csd_rev 7\nset emmc.supported_modes 0", "FFU support 0x00\n"},
      {"set emmc.ext_csd_rev 8\nset emmc.supported_modes 0xff\nset emmc.ffu_arg 0x11223344\n"
       "set emmc.fw_rev 0x0102030405060708\nset emmc.ffu_features 0x5a\nset emmc.ffu_status 0x13",
       "FFU support 0x01\nFFU_ARG 0x11223344\nFIRMWARE_VERSION: 0x01020304 0x05060708\n"
       "SUPPORTED_MODE_OPERATION_CODES 0x5a\nFFU_STATUS 0x13\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scenario);
    phone.drivers().Script(c.scenario);
    sim::RunResult run = Run({"check", kEmmc});
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
    // A check makes exactly one EXT_CSD read and nothing more.
    EXPECT_EQ(EmmcRequests(), std::vector<std::string>{std::string("MMC_IOC_CMD ") + kExtCsdRead});
  }
}

TEST_F(FwliftPhone, CheckFailsOnAMissingOrSilentDevice) {
  sim::RunResult run = Run({"check", "/dev/block/mmcblk9"});
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "open: No such file or directory\n");
  EXPECT_EQ(run.status, 1);

  // errno 5 is EIO, hence "Input/output error" after the perror prefix.
  phone.drivers().Script("fail MMC_IOC_CMD errno 5");
  run = Run({"check", kEmmc});
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err,
            "ioctl: Input/output error\nCould not read EXT_CSD from /dev/block/mmcblk0\n");
  EXPECT_EQ(run.status, 1);
}

TEST_F(FwliftPhone, DoStopsOnADeviceBeforeEmmc50) {
  phone.WriteFile(kImage, Pattern(4096));
  phone.drivers().Script("set emmc.ext_csd_rev 6");
  // A device before eMMC 5.0 ends "do" with 0 and sends nothing.
  sim::RunResult run = Do("0");
  EXPECT_EQ(run.out,
            "FFU is not supported by device before eMMC 5.0\nDevice is not eMMC 5.0 or later!\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(Downloads(), 0);
}

TEST_F(FwliftPhone, PassingChecksSendTheWholeImageInOneRequest) {
  // 262144 bytes make 512 blocks of 512 bytes, sent as a single request with blocks=512.
  const std::string image = Pattern(262144);
  phone.WriteFile(kImage, image);
  sim::RunResult run = Do("15", "6", "5");
  EXPECT_EQ(run.out, kReport + kCid +
                         "Manufacturer matched\n"
                         "  Manufacturer: Samsung\n"
                         "  Prev FW rev: 0x05\n"
                         "  New FW rev: 0x06\n"
                         "--> SW checking: pass\n"
                         "[do_mmc_ffu] image path is /vendor/bin/fw.bin \n"
                         "FW size 262144, MMC_IOC_MAX_BYTES 524288\n"
                         "firmware file loading, remaining:   0\n");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(EmmcRequests(),
            (std::vector<std::string>{
                std::string("MMC_IOC_CMD ") + kExtCsdRead,
                "MMC_IOC_CMD write_flag=1 opcode=302 arg=0 flags=0x35 blksz=512 blocks=512"}));
  EXPECT_EQ(LastImageSent(), image);
  EXPECT_EQ(sim::Timeline(phone.Trace(kMiscSd)),
            std::vector<std::string>{"MISC_SD_GET_CID operation=4 bytes=16"});
  // Only these four lines are logged; the rest of the output goes to standard output alone.
  EXPECT_EQ(ToolLog(), (std::vector<LogLine>{
                           {kInfo, "[do_read_cid]:Product Name string 3H6CAB \n"},
                           {kInfo, "[check_current_fw] old_fwrev_desired 0x05 Prev FW rev: 0x05 "
                                   "new_fwrev 0x06\n"},
                           {kInfo, "[do_mmc_ffu] image path is /vendor/bin/fw.bin \n"},
                           {kInfo, "[do_mmc_ffu] ffu_download_image success"},
                       }));
}

TEST_F(FwliftPhone, ManufacturerIdZeroSkipsCidAndRevisionChecks) {
  // Exactly at the 524288-byte limit, the image still goes out whole as 1024 blocks.
  const std::string image = Pattern(524288);
  phone.WriteFile(kImage, image);
  sim::RunResult run = Do("0");
  EXPECT_EQ(run.out, kReport +
                         "--> SW checking: skip\n"
                         "[do_mmc_ffu] image path is /vendor/bin/fw.bin \n"
                         "FW size 524288, MMC_IOC_MAX_BYTES 524288\n"
                         "firmware file loading, remaining:   0\n");
  EXPECT_EQ(run.status, 0);
  // Id 0 never opens the CID node.
  EXPECT_TRUE(phone.Trace(kMiscSd).empty());
  EXPECT_EQ(EmmcRequests().back(),
            "MMC_IOC_CMD write_flag=1 opcode=302 arg=0 flags=0x35 blksz=512 blocks=1024");
  EXPECT_EQ(LastImageSent(), image);
}

TEST_F(FwliftPhone, RevisionRules) {
  phone.WriteFile(kImage, Pattern(1024));
  const std::string already_new = "[check_current_fw] fw is already new and do not upgrade \n";
  enum Verdict { kPass, kFail, kAlreadyNew };
  struct Case {
    std::string scenario;
    std::string new_rev, old_rev;
    std::string revision_lines;  // from "  Prev FW rev" on, before the verdict
    Verdict verdict;
  } cases[] = {
      {"", "0", "0", "  Prev FW rev: 0x05 --> don't care\n  New FW rev: don't care\n", kPass},
      {"", "6", "5", "  Prev FW rev: 0x05\n  New FW rev: 0x06\n", kPass},
      {"", "6", "4", "  Prev FW rev: 0x05\n  New FW rev: 0x06\n", kFail},
      {"", "5", "0", "  Prev FW rev: 0x05 --> don't care\n  New FW rev: 0x05\n", kAlreadyNew},
      {"", "A", "5", "  Prev FW rev: 0x05\n  New FW rev: 0x0a\n", kPass},
      {"set emmc.fw_rev 0x100000005", "5", "0",  // compared in 64 bits, shown in 32
       "  Prev FW rev: 0x05 --> don't care\n  New FW rev: 0x05\n", kPass},
      {"set emmc.supported_modes 0", "0", "0",
       "  Prev FW rev: 0x00 --> don't care\n  New FW rev: don't care\n", kPass},
      {"set emmc.supported_modes 0", "0", "1", "  Prev FW rev: 0x00\n  New FW rev: don't care\n",
       kAlreadyNew},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scenario + " new " + c.new_rev + " old " + c.old_rev);
    // Each case starts from FFU support and revision 5, then applies its own settings.
    phone.drivers().Script("set emmc.supported_modes 1\nset emmc.fw_rev 5\n" + c.scenario);
    sim::RunResult run = Do("15", c.new_rev, c.old_rev);
    const std::string checks = kCid + "Manufacturer matched\n  Manufacturer: Samsung\n" +
                               c.revision_lines;
    const size_t at = run.out.find(checks);
    ASSERT_NE(at, std::string::npos) << run.out;
    const std::string after = run.out.substr(at + checks.size());
    if (c.verdict == kPass) {
      EXPECT_EQ(after.rfind("--> SW checking: pass\n", 0), 0u) << after;
      EXPECT_EQ(run.status, 0);
      EXPECT_EQ(Downloads(), 1);
      continue;
    }
    EXPECT_EQ(after, "--> SW checking: fail\n" + (c.verdict == kAlreadyNew ? already_new : ""));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(Downloads(), 0);
    // The already-new line is the last log entry only in the cases that print it.
    EXPECT_EQ(ToolLog().back() == (LogLine{kInfo, already_new}), c.verdict == kAlreadyNew);
  }
}

TEST_F(FwliftPhone, ManufacturerMustMatchTheCidAndBeKnown) {
  phone.WriteFile(kImage, Pattern(1024));

  // The CID says 0x13 while 15 is asked for. The mismatch line prints both in decimal, 21 and 19,
  // and the run stops there.
  phone.drivers().Script("set misc_sd.mid 0x13");
  sim::RunResult run = Do("15", "6", "5");
  EXPECT_EQ(run.out, kReport + "Manufacture ID 0x13\nProduct Name 0x334836434142\n"
                               "[do_read_cid]:Product Name string 3H6CAB \nProduct Revision 0x01\n"
                               "[check_current_fw]:new_manfid 21, orig manfid 19\n");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(ToolLog().back(), (LogLine{kInfo, "[check_current_fw]:new_manfid 21, orig manfid 19\n"}));

  run = Do("13", "6", "5");
  EXPECT_NE(run.out.find("Manufacturer matched\n  Manufacturer: Micron\n"), std::string::npos);
  EXPECT_EQ(run.status, 0);

  // The CID and the request agree on 0x12, but the table lacks it, so the check fails.
  phone.drivers().Script("set misc_sd.mid 0x12");
  run = Do("12", "6", "5");
  EXPECT_NE(run.out.find("Product Revision 0x01\n"
                         "Manufacturer not matched: desired 0x12\n"
                         "--> SW checking: fail\n"),
            std::string::npos)
      << run.out;
  EXPECT_EQ(run.out.find("Manufacturer matched"), std::string::npos);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(Downloads(), 0);
  // The revision log line is still the last entry, so it is written before the manufacturer
  // verdict.
  EXPECT_EQ(ToolLog().back(),
            (LogLine{kInfo, "[check_current_fw] old_fwrev_desired 0x05 Prev FW rev: 0x05 "
                            "new_fwrev 0x06\n"}));
}

TEST_F(FwliftPhone, UnreadableCidEndsTheRun) {
  phone.WriteFile(kImage, Pattern(1024));
  // errno 5 on the CID read leaves only the FFU report on standard output.
  phone.drivers().Script("fail MISC_SD_GET_CID errno 5");
  sim::RunResult run = Do("15", "6", "5");
  EXPECT_EQ(run.out, kReport);
  EXPECT_EQ(run.err, "Could not read CID from /dev/misc-sd\n");
  EXPECT_EQ(run.status, 1);

  phone.drivers().Script("absent /dev/misc-sd");
  run = Do("15", "6", "5");
  EXPECT_EQ(run.err, "open: No such file or directory\n");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(Downloads(), 0);
}

// The default image path is given with new revision 1. A product in the default-upgrade table
// swaps in its own image and forces its own revision, so 1 never shows. A device already at that
// revision fails without a download. A product not in the table keeps the default image and
// revision 1.
TEST_F(FwliftPhone, DefaultUpgradePicksImageAndRevisionByProductName) {
  struct Case {
    std::string product;
    std::string fw_rev;
    std::string image;     // sent instead of the default image
    std::string new_line;  // the forced revision
    bool pass;
  } cases[] = {
      {"3H6CAB", "7", "/vendor/bin/KM3H6001CA-B515_P08.bin", "  New FW rev: 0x08\n", true},
      {"3H6CAB", "8", "/vendor/bin/KM3H6001CA-B515_P08.bin", "  New FW rev: 0x08\n", false},
      {"3V6CMB", "2", "/vendor/bin/KM3V6001CM-B705_P03.bin", "  New FW rev: 0x03\n", true},
      {"3H6CAC", "7", kDefaultImage, "  New FW rev: 0x01\n", true},
  };
  phone.WriteFile(kDefaultImage, Pattern(512));
  phone.WriteFile("/vendor/bin/KM3H6001CA-B515_P08.bin", Pattern(2048));
  phone.WriteFile("/vendor/bin/KM3V6001CM-B705_P03.bin", Pattern(3072));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.product + " at " + c.fw_rev);
    phone.drivers().Script("set misc_sd.pnm " + c.product + "\nset emmc.fw_rev " + c.fw_rev);
    sim::RunResult run = Do("15", "1", "0", kDefaultImage);
    EXPECT_EQ(run.out.rfind("[do_mmc_ffu] default upgrade \nFFU support 0x01\n", 0), 0u) << run.out;
    EXPECT_NE(run.out.find(c.new_line), std::string::npos) << run.out;
    EXPECT_EQ(run.status, c.pass ? 0 : 1);
    if (c.pass) {
      EXPECT_NE(run.out.find("[do_mmc_ffu] image path is " + c.image + " \n"), std::string::npos);
      EXPECT_EQ(LastImageSent(), phone.ReadFile(c.image));
    } else {
      EXPECT_NE(run.out.find("[check_current_fw] fw is already new and do not upgrade \n"),
                std::string::npos);
      EXPECT_EQ(Downloads(), 0);
    }
    // The default-upgrade notice is always the first log entry.
    EXPECT_EQ(ToolLog().front(), (LogLine{kInfo, "[do_mmc_ffu] default upgrade \n"}));
  }
}

TEST_F(FwliftPhone, DefaultUpgradeWithoutCidKeepsTheImage) {
  phone.WriteFile(kDefaultImage, Pattern(512));
  // Id 0 reads no CID, so no product is known and the default image is sent as it is.
  sim::RunResult run = Do("0", "", "", kDefaultImage);
  EXPECT_NE(run.out.find("[do_mmc_ffu] image path is /vendor/bin/emmc.bin \n"), std::string::npos);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(LastImageSent(), Pattern(512));
}

TEST_F(FwliftPhone, ImagesThatCannotBeSentWholeAreRefusedBeforeAnyRequest) {
  struct Case {
    size_t size;
    std::string out;  // after the image path line
    std::string err;
  } cases[] = {
      {0, "FW size 0, MMC_IOC_MAX_BYTES 524288\n",
       "firmware image /vendor/bin/fw.bin is empty: nothing sent\n"},
      {1000, "FW size 1000, MMC_IOC_MAX_BYTES 524288\n",
       "firmware image /vendor/bin/fw.bin has 1000 bytes, not a whole number of 512-byte blocks: "
       "nothing sent\n"},
      {524289,
       "FW size 524289, MMC_IOC_MAX_BYTES 524288\n"
       "Please enlarge MMC_IOC_MAX_BYTES to make FW transferred in a CMD!\n",
       "firmware image /vendor/bin/fw.bin has 524289 bytes, more than the 524288 one request "
       "carries: nothing sent\n"},
      {600000,
       "FW size 600000, MMC_IOC_MAX_BYTES 524288\n"
       "Please enlarge MMC_IOC_MAX_BYTES to make FW transferred in a CMD!\n",
       "firmware image /vendor/bin/fw.bin has 600000 bytes, more than the 524288 one request "
       "carries: nothing sent\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    phone.WriteFile(kImage, Pattern(c.size));
    // Every refusal comes after the image path line and sends no request beyond the EXT_CSD read.
    sim::RunResult run = Do("0");
    EXPECT_EQ(run.out, kReport + "--> SW checking: skip\n"
                                 "[do_mmc_ffu] image path is /vendor/bin/fw.bin \n" + c.out);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(EmmcRequests(), std::vector<std::string>{std::string("MMC_IOC_CMD ") + kExtCsdRead});
    EXPECT_EQ(ToolLog().back(), (LogLine{kError, "[do_mmc_ffu] ffu_download_image failed"}));
  }
}

TEST_F(FwliftPhone, DownloadFailuresEndWithStatusOne) {
  // Image missing.
  sim::RunResult run = Do("0");
  EXPECT_EQ(run.err, "open eMMC firmware file: No such file or directory\n");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(ToolLog().back(), (LogLine{kError, "[do_mmc_ffu] open eMMC firmware file"}));
  EXPECT_EQ(Downloads(), 0);

  // The eMMC refuses the download.
  phone.WriteFile(kImage, Pattern(1024));
  phone.drivers().Script("set emmc.download_errno 5");
  run = Do("0");
  EXPECT_EQ(run.out, kReport + "--> SW checking: skip\n"
                               "[do_mmc_ffu] image path is /vendor/bin/fw.bin \n"
                               "FW size 1024, MMC_IOC_MAX_BYTES 524288\n");
  EXPECT_EQ(run.err, "ioctl FW download: Input/output error\n");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(ToolLog().back(), (LogLine{kError, "[do_mmc_ffu] ffu_download_image failed"}));
  EXPECT_EQ(Downloads(), 1);

  // The image is a directory: it opens, but has no data to send.
  phone.drivers().Script("set emmc.download_errno 0");
  // A directory opens but yields no data, so no download request is made.
  run = Do("0", "", "", "/vendor/bin");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(Downloads(), 0);
  EXPECT_EQ(ToolLog().back(), (LogLine{kError, "[do_mmc_ffu] ffu_download_image failed"}));
}

TEST_F(FwliftPhone, BothBuildsPrintTheSameApartFromTheLogTag) {
  phone.WriteFile(kImage, Pattern(262144));
  phone.WriteFile(kDefaultImage, Pattern(1000));
  // The bad-hex run makes sure a failing run is compared as well.
  const std::vector<std::vector<std::string>> runs = {
      {},
      {"check", kEmmc},
      {"do", kImage, kEmmc, "15", "6", "5"},
      {"do", kDefaultImage, kEmmc, "15", "1", "0"},
      {"do", kImage, kEmmc, "15", "5", "0"},
      {"do", kImage, kEmmc, "0x15"},
  };
  for (const std::vector<std::string>& args : runs) {
    std::string name;
    for (const std::string& arg : args) name += " " + arg;
    SCOPED_TRACE(name);
    sim::RunResult micron = Run(args, "fwlift_micron");
    std::vector<LogLine> micron_log = ToolLog("fwlift_micron");
    std::vector<std::string> micron_requests = EmmcRequests();
    sim::RunResult hynix = Run(args, "fwlift_hynix");
    std::vector<LogLine> hynix_log = ToolLog("fwlift_hynix");
    std::string expected_out = micron.out;
    for (size_t at; (at = expected_out.find("fwlift_micron")) != std::string::npos;) {
      // Every occurrence is replaced; 13 is the length of the first build's name.
      expected_out.replace(at, 13, "fwlift_hynix");  // the usage text names the program
    }
    EXPECT_EQ(hynix.out, expected_out);
    EXPECT_EQ(hynix.err, micron.err);
    EXPECT_EQ(hynix.status, micron.status);
    EXPECT_EQ(hynix_log, micron_log);
    EXPECT_EQ(EmmcRequests(), micron_requests);
  }
}

}  // namespace
