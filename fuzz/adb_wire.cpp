// The debug bridge's parsers with any bytes: the first byte picks the
// parser, the rest is its input. Invariants: a transport header is taken
// exactly when its magic, command and length are right, and its fields are
// the bytes; shell packets split however the stream is cut and encode back
// to the stream; file service requests are taken only within the protocol's
// limits, and a SEND target gives its path back; a phone path comes out
// absolute and normal, whatever came in; window sizes print back; a key
// line is a key only when its structure decodes.
#include <stdio.h>

#include <string>

#include "fuzz_check.h"
#include "keys.h"
#include "wire.h"

using namespace sim::adb;

namespace {

void TransportHeader(const std::string& bytes) {
  if (bytes.size() < kHeaderSize + 4) return;
  uint32_t max = static_cast<uint8_t>(bytes[0]) * 4096u;
  const auto* raw = reinterpret_cast<const uint8_t*>(bytes.data() + 4);
  Header header = DecodeHeader(raw);
  const char* problem = HeaderProblem(header, max);
  bool known = false;
  for (uint32_t command : {kCnxn, kAuth, kOpen, kOkay, kClse, kWrte, kStls}) known |= header.command == command;
  bool good = header.magic == (header.command ^ 0xffffffffu) && known && header.length <= max;
  FUZZ_CHECK((problem == nullptr) == good, "%s taken: %s", CommandName(header.command).c_str(), problem ? problem : "yes");
  std::string back;
  for (uint32_t word : {header.command, header.arg0, header.arg1, header.length, header.check, header.magic})
    PutU32(back, word);
  FUZZ_CHECK(back == bytes.substr(4, kHeaderSize), "fields are not the bytes");
}

void ShellStream(const std::string& bytes) {
  if (bytes.empty()) return;
  size_t piece = 1 + static_cast<uint8_t>(bytes[0]) % 16;
  std::string stream = bytes.substr(1);
  ShellPacketReader reader;
  std::string encoded;
  bool refused = false;
  for (size_t at = 0; at < stream.size() && !refused; at += piece) {
    refused = !reader.Feed(stream.data() + at, std::min(piece, stream.size() - at));
    ShellPacketReader::Packet packet;
    while (reader.Next(&packet)) {
      FUZZ_CHECK(packet.data.size() <= kShellMaxPacket, "a packet of %zu bytes", packet.data.size());
      encoded += EncodeShellPacket(packet.id, packet.data.data(), packet.data.size());
    }
  }
  FUZZ_CHECK(stream.compare(0, encoded.size(), encoded) == 0, "packets do not encode back to the stream");
  if (!refused) FUZZ_CHECK(stream.size() - encoded.size() < kShellHeaderSize + kShellMaxPacket, "a whole packet left");
}

void SyncRequests(const std::string& bytes) {
  for (size_t at = 0; at + kSyncHeaderSize <= bytes.size(); at += kSyncHeaderSize) {
    SyncRequest request = DecodeSyncRequest(reinterpret_cast<const uint8_t*>(bytes.data() + at));
    for (bool in_send : {false, true}) {
      if (SyncRequestProblem(request, in_send) != nullptr) continue;
      if (request.id == SyncId("DATA")) FUZZ_CHECK(in_send && request.length <= kSyncMaxData, "DATA taken");
      else if (request.id != SyncId("DONE") && request.id != SyncId("QUIT"))
        FUZZ_CHECK(!in_send && request.length <= kSyncMaxPath, "%s taken", CommandName(request.id).c_str());
    }
  }
  std::string path;
  uint32_t mode = 0;
  if (ParseSendTarget(bytes, &path, &mode))
    FUZZ_CHECK(!path.empty() && bytes.compare(0, path.size() + 1, path + ",") == 0, "the path is not the text's");
}

void PhonePath(const std::string& bytes) {
  std::string normal = NormalPhonePath(bytes);
  FUZZ_CHECK(!normal.empty() && normal[0] == '/', "not absolute");
  FUZZ_CHECK(normal == "/" || normal.back() != '/', "a trailing slash");
  for (const char* part : {"//", "/./", "/../"})
    FUZZ_CHECK(normal == "/" || (normal + "/").find(part) == std::string::npos, "%s left in", part);
  FUZZ_CHECK(NormalPhonePath(normal) == normal, "not stable");
}

void Window(const std::string& bytes) {
  WindowSize size;
  if (!ParseWindowSize(bytes, &size)) return;
  char text[64];
  snprintf(text, sizeof text, "%ux%u,%ux%u", size.rows, size.cols, size.x_pixels, size.y_pixels);
  WindowSize again;
  FUZZ_CHECK(ParseWindowSize(text, &again) && again.rows == size.rows && again.cols == size.cols &&
                 again.x_pixels == size.x_pixels && again.y_pixels == size.y_pixels,
             "%s does not read back", text);
}

void KeyLine(const std::string& bytes) {
  std::unique_ptr<PublicKey> key = PublicKey::FromLine(bytes);
  std::vector<uint8_t> modulus;
  uint32_t exponent = 0;
  bool decodes = DecodeKeyStructure(bytes.substr(0, bytes.find_first_of(" \t\r\n")), &modulus, &exponent);
  if (key != nullptr) FUZZ_CHECK(decodes, "a key from a structure that does not decode");
  if (key != nullptr) FUZZ_CHECK(!key->Signed(reinterpret_cast<const uint8_t*>("token"), 5, bytes), "signed by noise");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 6) {
    case 0: TransportHeader(bytes); break;
    case 1: ShellStream(bytes); break;
    case 2: SyncRequests(bytes); break;
    case 3: PhonePath(bytes); break;
    case 4: Window(bytes); break;
    case 5: KeyLine(bytes); break;
  }
  return 0;
}
