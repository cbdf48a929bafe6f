#pragma once
// The bootloader's wire over TCP: a handshake of "FB" and a two-digit
// version from each side, then packets of an 8-byte big-endian length and
// that many bytes. A command is one packet of printable ASCII ("getvar:NAME",
// "download:0000ABCD", "flashing unlock"); each answer is one packet that
// starts with OKAY, FAIL, DATA or INFO.
#include <stddef.h>
#include <stdint.h>

#include <optional>
#include <string>
#include <string_view>

namespace sim::fastboot {

inline constexpr char kHandshake[] = "FB01";
inline constexpr size_t kHandshakeSize = 4;
inline constexpr size_t kLengthSize = 8;
// A command's longest packet; a longer one ends the connection.
inline constexpr size_t kMaxCommand = 4096;
// An answer's longest packet: kind and message fit the classic 64 bytes,
// which every client reads whole.
inline constexpr size_t kMaxAnswer = 64;

// The version a peer's handshake offers ("FB" and two decimal digits, at
// least 1); -1 for anything else.
int HandshakeVersion(std::string_view bytes);

uint64_t DecodeLength(const uint8_t bytes[kLengthSize]);
// A packet: the length, then `payload`.
std::string EncodePacket(std::string_view payload);

// "OKAY", "FAIL", "DATA" or "INFO" with `message`, cut to kMaxAnswer bytes.
std::string Answer(std::string_view kind, std::string_view message);

enum class Verb {
  kGetvar,            // getvar:NAME
  kDownload,          // download:SIZE (hex)
  kFlash,             // flash:PARTITION
  kErase,             // erase:PARTITION
  kFlashing,          // flashing lock|unlock
  kReboot,            // reboot
  kRebootBootloader,  // reboot-bootloader, reboot:bootloader
  kContinue,          // continue
  kOem,               // oem NAME [ARGS]
  kUnknown,           // anything else that is printable
};

struct Command {
  Verb verb = Verb::kUnknown;
  std::string argument;  // after the verb's ':' or ' '
};

// A command packet as the bootloader reads it; nullopt for one that is no
// command at all: empty, longer than kMaxCommand, or not printable ASCII.
std::optional<Command> ParseCommand(std::string_view packet);

// download's argument: one to eight hex digits; nullopt otherwise.
std::optional<uint32_t> ParseDownloadSize(std::string_view text);

}  // namespace sim::fastboot
