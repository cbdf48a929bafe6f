// The bootloader's wire and commands with any bytes: the first byte picks
// the part, the rest is its input. Invariants: a handshake is taken exactly
// when it is "FB" and two digits other than "00"; a packet's length decodes
// back to its payload's size; a command packet is refused exactly when it is
// empty, too long or not printable ASCII, and a known verb's packet is its
// name, separator and argument again; download sizes are taken exactly as
// one to eight hex digits, with their value; answers fit 64 bytes. A whole
// session of commands and downloads (cut anywhere, as by a host that goes)
// against a bootloader on a state of its own answers only OKAY, FAIL or
// DATA; a partition's image is only ever a whole download that fitted it,
// flashed while unlocked, or empty after an erase; nothing else is left.
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "bootloader.h"
#include "fuzz_check.h"
#include "wire.h"

using namespace sim::fastboot;

namespace {

bool Hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

void Handshake(const std::string& bytes) {
  std::string four = bytes.substr(0, 4);
  bool good = four.size() == 4 && four[0] == 'F' && four[1] == 'B' && four[2] >= '0' && four[2] <= '9' &&
              four[3] >= '0' && four[3] <= '9' && four.substr(2) != "00";
  int version = HandshakeVersion(four);
  FUZZ_CHECK((version >= 1) == good, "handshake taken: %d", version);
  if (good) FUZZ_CHECK(version == atoi(four.c_str() + 2), "version %d", version);
}

void Packet(const std::string& bytes) {
  std::string packet = EncodePacket(bytes);
  FUZZ_CHECK(packet.size() == bytes.size() + kLengthSize, "packet size");
  FUZZ_CHECK(DecodeLength(reinterpret_cast<const uint8_t*>(packet.data())) == bytes.size(), "length");
  FUZZ_CHECK(packet.substr(kLengthSize) == bytes, "payload");
  for (const char* kind : {"OKAY", "FAIL", "INFO", "DATA"}) {
    std::string answer = Answer(kind, bytes);
    FUZZ_CHECK(answer.size() <= kMaxAnswer && answer.rfind(kind, 0) == 0, "answer");
  }
}

void CommandPacket(const std::string& bytes) {
  std::optional<Command> command = ParseCommand(bytes);
  bool printable = !bytes.empty() && bytes.size() <= kMaxCommand;
  for (char c : bytes) printable = printable && c >= 0x20 && c <= 0x7e;
  FUZZ_CHECK(command.has_value() == printable, "command taken: %d", command.has_value());
  if (!command) return;
  if (command->verb == Verb::kUnknown) {
    FUZZ_CHECK(command->argument == bytes, "unknown command's text");
    return;
  }
  static const std::map<Verb, std::pair<const char*, char>> kNames = {
      {Verb::kGetvar, {"getvar", ':'}},     {Verb::kDownload, {"download", ':'}}, {Verb::kFlash, {"flash", ':'}},
      {Verb::kErase, {"erase", ':'}},       {Verb::kFlashing, {"flashing", ' '}}, {Verb::kOem, {"oem", ' '}},
      {Verb::kReboot, {"reboot", '\0'}},    {Verb::kContinue, {"continue", '\0'}},
  };
  if (command->verb == Verb::kRebootBootloader) {
    FUZZ_CHECK(bytes == "reboot-bootloader" || bytes == "reboot:bootloader", "reboot-bootloader from %s",
               bytes.c_str());
    return;
  }
  auto [name, separator] = kNames.at(command->verb);
  std::string again = separator == '\0' ? name : std::string(name) + separator + command->argument;
  FUZZ_CHECK(again == bytes, "%s is not %s", again.c_str(), bytes.c_str());
}

void DownloadSize(const std::string& bytes) {
  std::optional<uint32_t> size = ParseDownloadSize(bytes);
  bool good = !bytes.empty() && bytes.size() <= 8;
  for (char c : bytes) good = good && Hex(c);
  FUZZ_CHECK(size.has_value() == good, "size taken: %d", size.has_value());
  if (good) FUZZ_CHECK(*size == strtoul(bytes.c_str(), nullptr, 16), "size %u", *size);
}

std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Records of [length byte][command]; a DATA answer takes the next bytes as
// the download, as many as there are.
void Session(const std::string& bytes) {
  static std::string dir = [] {
    const char* tmp = getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/fuzz-fastboot.XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) abort();
    return pattern;
  }();
  std::filesystem::remove_all(dir + "/partitions");
  std::filesystem::remove_all(dir + "/bootloader");
  const std::map<std::string, uint64_t> sizes = {{"a", 16}, {"b", 64}};
  sim::PhoneProfile profile = sim::ParseProfile(
      "bootloader.max-download-size=4096\npartition.a=16\npartition.b=64\n"
      "partition.boot=\npartition.dtbo=\npartition.vbmeta=\npartition.recovery=\npartition.misc=\n"
      "partition.system=\npartition.vendor=\npartition.userdata=\nbootloader.oem.info=here\n",
      "fuzz");
  Bootloader bootloader(dir, profile, "FUZZ0001");
  std::map<std::string, std::string> images;  // what each partition must hold
  {
    Download download(dir);
    std::set<std::string> downloads;  // every whole download so far
    size_t at = 0;
    while (at < bytes.size()) {
      size_t length = static_cast<uint8_t>(bytes[at++]);
      std::string packet = bytes.substr(at, length);
      at += packet.size();
      std::optional<Command> command = ParseCommand(packet);
      if (!command) continue;
      bool unlocked = bootloader.Unlocked();
      Reply reply = bootloader.Handle(*command, download);
      FUZZ_CHECK(reply.kind == "OKAY" || reply.kind == "FAIL" || reply.kind == "DATA", "kind %s", reply.kind.c_str());
      for (const std::string& line : reply.info) FUZZ_CHECK(!line.empty(), "empty INFO line");
      if (reply.kind == "DATA") {
        FUZZ_CHECK(command->verb == Verb::kDownload && reply.data_size <= 4096 && reply.data_size > 0, "DATA");
        FUZZ_CHECK(download.Begin(reply.data_size), "download begun");
        std::string data = bytes.substr(at, reply.data_size);
        at += data.size();
        FUZZ_CHECK(download.Append(data.data(), data.size()), "download appended");
        if (download.complete()) downloads.insert(data);
        continue;
      }
      bool ok = reply.kind == "OKAY";
      if (command->verb == Verb::kFlash) {
        FUZZ_CHECK(!ok || (unlocked && sizes.count(command->argument) && download.complete() &&
                           download.size() <= sizes.at(command->argument)),
                   "flash of %s taken", command->argument.c_str());
        if (ok) images[command->argument] = Contents(download.path());
      }
      if (command->verb == Verb::kErase) {
        FUZZ_CHECK(!ok || (unlocked && sizes.count(command->argument)), "erase of %s taken", command->argument.c_str());
        if (ok) images[command->argument] = "";
      }
      if (ok && command->verb == Verb::kFlash) FUZZ_CHECK(downloads.count(images[command->argument]), "a whole download");
    }
  }  // the connection ends: its download goes
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    std::string name = entry.path().filename().string();
    FUZZ_CHECK(name == "partitions" || name == "bootloader", "left: %s", name.c_str());
  }
  if (std::filesystem::exists(dir + "/bootloader"))
    for (const auto& entry : std::filesystem::directory_iterator(dir + "/bootloader"))
      FUZZ_CHECK(entry.path().filename() == "unlocked", "left: %s", entry.path().c_str());
  size_t stored = 0;
  if (std::filesystem::exists(dir + "/partitions"))
    for (const auto& entry : std::filesystem::directory_iterator(dir + "/partitions")) {
      std::string name = entry.path().stem().string();
      FUZZ_CHECK(entry.path().extension() == ".img" && images.count(name), "left: %s", entry.path().c_str());
      FUZZ_CHECK(Contents(entry.path()) == images[name], "image of %s", name.c_str());
      ++stored;
    }
  FUZZ_CHECK(stored == images.size(), "images stored: %zu of %zu", stored, images.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 5) {
    case 0: Handshake(rest); break;
    case 1: Packet(rest); break;
    case 2: CommandPacket(rest); break;
    case 3: DownloadSize(rest); break;
    default: Session(rest); break;
  }
  return 0;
}
