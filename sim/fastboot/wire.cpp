#include "wire.h"

namespace sim::fastboot {
namespace {

struct Known {
  const char* name;
  Verb verb;
  char separator;  // before the argument; '\0': takes none
};

const Known kCommands[] = {
    {"getvar", Verb::kGetvar, ':'},
    {"download", Verb::kDownload, ':'},
    {"flash", Verb::kFlash, ':'},
    {"erase", Verb::kErase, ':'},
    {"flashing", Verb::kFlashing, ' '},
    {"reboot", Verb::kReboot, '\0'},
    {"reboot-bootloader", Verb::kRebootBootloader, '\0'},
    {"reboot", Verb::kRebootBootloader, ':'},  // reboot:bootloader only, below
    {"continue", Verb::kContinue, '\0'},
    {"oem", Verb::kOem, ' '},
};

}  // namespace

int HandshakeVersion(std::string_view bytes) {
  if (bytes.size() != kHandshakeSize || bytes[0] != 'F' || bytes[1] != 'B') return -1;
  if (bytes[2] < '0' || bytes[2] > '9' || bytes[3] < '0' || bytes[3] > '9') return -1;
  int version = (bytes[2] - '0') * 10 + (bytes[3] - '0');
  return version >= 1 ? version : -1;
}

uint64_t DecodeLength(const uint8_t bytes[kLengthSize]) {
  uint64_t length = 0;
  for (size_t i = 0; i < kLengthSize; ++i) length = length << 8 | bytes[i];
  return length;
}

std::string EncodePacket(std::string_view payload) {
  std::string packet(kLengthSize, '\0');
  uint64_t length = payload.size();
  for (size_t i = kLengthSize; i-- > 0; length >>= 8) packet[i] = static_cast<char>(length & 0xff);
  packet.append(payload);
  return packet;
}

std::string Answer(std::string_view kind, std::string_view message) {
  std::string answer(kind.substr(0, 4));
  answer.append(message.substr(0, kMaxAnswer - answer.size()));
  return answer;
}

std::optional<Command> ParseCommand(std::string_view packet) {
  if (packet.empty() || packet.size() > kMaxCommand) return std::nullopt;
  for (char c : packet)
    if (c < 0x20 || c > 0x7e) return std::nullopt;
  for (const Known& known : kCommands) {
    std::string_view name = known.name;
    if (packet.substr(0, name.size()) != name) continue;
    std::string_view rest = packet.substr(name.size());
    if (known.separator == '\0') {
      if (rest.empty()) return Command{known.verb, ""};
      continue;
    }
    if (rest.empty() || rest[0] != known.separator) continue;
    rest.remove_prefix(1);
    if (known.verb == Verb::kRebootBootloader && rest != "bootloader") continue;
    return Command{known.verb, std::string(rest)};
  }
  return Command{Verb::kUnknown, std::string(packet)};
}

std::optional<uint32_t> ParseDownloadSize(std::string_view text) {
  if (text.empty() || text.size() > 8) return std::nullopt;
  uint32_t size = 0;
  for (char c : text) {
    int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (digit < 0) return std::nullopt;
    size = size << 4 | static_cast<uint32_t>(digit);
  }
  return size;
}

}  // namespace sim::fastboot
