// The bootloader's wire without a connection: handshakes, packet lengths,
// commands and download sizes as the parser takes them.
#include <gtest/gtest.h>

#include "wire.h"

namespace sim::fastboot {
namespace {

// A handshake is exactly four bytes: "FB" and two ASCII digits, whose number is the version.
// Anything else is -1, including version 00, three or five bytes, lowercase, a non-digit, a NUL
// byte and the empty string.
TEST(FastbootWire, TakesAHandshakeOfFBAndTwoDigits) {
  const struct {
    std::string bytes;
    int version;
  } cases[] = {
      {"FB01", 1}, {"FB02", 2}, {"FB99", 99}, {"FB00", -1}, {"FB1", -1},   {"FB001", -1},
      {"fb01", -1}, {"FBx1", -1}, {"FB1x", -1}, {"XB01", -1}, {std::string("FB\0" "1", 4), -1}, {"", -1},
  };
  for (const auto& c : cases) EXPECT_EQ(HandshakeVersion(c.bytes), c.version) << c.bytes;
}

// The 8 length bytes precede the payload, most significant first: "OKAY0.4" is 7 bytes, so its
// last length byte is 07.
TEST(FastbootWire, PacketsCarryTheirLengthBigEndianInEightBytes) {
  EXPECT_EQ(EncodePacket("OKAY0.4"), std::string("\0\0\0\0\0\0\0\x07OKAY0.4", 15));
  // 0x10203 bytes, long enough to need three of the length bytes.
  std::string big = EncodePacket(std::string(0x10203, 'x'));
  EXPECT_EQ(big.substr(0, 8), std::string("\0\0\0\0\0\x01\x02\x03", 8));
  // DecodeLength keeps all 64 bits, the top byte included.
  const uint8_t most[8] = {0xff, 0xee, 0xdd, 0xcc, 0xbb, 0xaa, 0x99, 0x88};
  EXPECT_EQ(DecodeLength(most), 0xffeeddccbbaa9988u);
  const uint8_t fourteen[8] = {0, 0, 0, 0, 0, 0, 0, 14};
  EXPECT_EQ(DecodeLength(fourteen), 14u);
}

// An answer is at most 64 bytes: the 4-byte kind and up to 60 bytes of message, so a 100-byte
// message loses its last 40.
TEST(FastbootWire, AnswersFitSixtyFourBytes) {
  EXPECT_EQ(Answer("OKAY", ""), "OKAY");
  EXPECT_EQ(Answer("FAIL", "unknown command"), "FAILunknown command");
  std::string long_text(100, 'm');
  // An INFO line is cut to 60 bytes the same way.
  EXPECT_EQ(Answer("INFO", long_text), "INFO" + std::string(60, 'm'));
}

// Each verb takes its argument after its own separator, ':' for getvar and ' ' for flashing. A
// separator a verb does not take, a longer word or a missing argument makes kUnknown, whose
// argument is the whole packet. reboot:bootloader maps to the same verb as reboot-bootloader, but
// reboot:recovery does not.
TEST(FastbootWire, ParsesEachCommandAndItsArgument) {
  const struct {
    std::string packet;
    Verb verb;
    const char* argument;
  } cases[] = {
      {"getvar:product", Verb::kGetvar, "product"},
      {"getvar:partition-size:boot", Verb::kGetvar, "partition-size:boot"},
      {"download:0000ABCD", Verb::kDownload, "0000ABCD"},
      {"flash:boot", Verb::kFlash, "boot"},
      {"erase:userdata", Verb::kErase, "userdata"},
      {"flashing unlock", Verb::kFlashing, "unlock"},
      {"reboot", Verb::kReboot, ""},
      {"reboot-bootloader", Verb::kRebootBootloader, ""},
      {"reboot:bootloader", Verb::kRebootBootloader, "bootloader"},
      {"continue", Verb::kContinue, ""},
      {"oem device-info", Verb::kOem, "device-info"},
      // Close to a command is not one.
      {"reboot:recovery", Verb::kUnknown, "reboot:recovery"},
      {"rebootx", Verb::kUnknown, "rebootx"},
      {"getvar", Verb::kUnknown, "getvar"},
      {"flashing:unlock", Verb::kUnknown, "flashing:unlock"},
      {"continue:now", Verb::kUnknown, "continue:now"},
      {"boot", Verb::kUnknown, "boot"},
  };
  for (const auto& c : cases) {
    std::optional<Command> command = ParseCommand(c.packet);
    ASSERT_TRUE(command.has_value()) << c.packet;
    EXPECT_EQ(command->verb, c.verb) << c.packet;
    EXPECT_EQ(command->argument, c.argument) << c.packet;
  }
}

// No command: the empty packet, a control byte (\x01, a newline, a NUL), a byte above 0x7f, or
// more than 4096 bytes.
TEST(FastbootWire, RefusesPacketsThatAreNoCommand) {
  for (const std::string& packet : {std::string(), std::string("getvar:\x01", 8), std::string("get\nvar"),
                                    std::string("getvar:\xff"), std::string(4097, 'a'), std::string("a\0b", 3)})
    EXPECT_FALSE(ParseCommand(packet).has_value()) << packet.size();
  // Exactly 4096 bytes is still accepted.
  EXPECT_TRUE(ParseCommand(std::string(4096, 'a')).has_value());
}

// One to eight hex digits in either case and nothing else. Nine digits, a 0x prefix, a space or a
// sign all give nullopt, and ffffffff is the largest uint32_t.
TEST(FastbootWire, ReadsDownloadSizesOfUpToEightHexDigits) {
  const struct {
    const char* text;
    std::optional<uint32_t> size;
  } cases[] = {
      {"00000400", 0x400u}, {"ffffffff", 0xffffffffu}, {"DeadBeef", 0xdeadbeefu}, {"1", 1u},
      {"", std::nullopt},   {"100000000", std::nullopt}, {"0x400", std::nullopt}, {"40 0", std::nullopt},
      {"-1", std::nullopt}, {"g", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseDownloadSize(c.text), c.size) << c.text;
}

}  // namespace
}  // namespace sim::fastboot
