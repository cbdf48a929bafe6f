/*
 * Encodes and decodes the adb wire formats without doing any I/O. Transport headers are six
 * little-endian words, checked against the caller's payload limit, and outgoing messages carry an
 * optional byte-sum checksum. ShellPacketReader splits shell packets incrementally. Free functions
 * validate file-service requests and parse window sizes and SEND targets. NormalPhonePath resolves
 * phone paths. Every multi-byte field goes through U32 on the way in and PutU32 on the way out.
 */
#include "wire.h"

#include <string.h>

#include <algorithm>

namespace sim::adb {
namespace {

// Reads a little-endian word whatever the host's byte order, so the bytes 'O','K','A','Y' give
// kOkay.
uint32_t U32(const uint8_t* bytes) {
  return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
         static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

bool KnownCommand(uint32_t command) {
  // kSync is not in this list, so HeaderProblem rejects it as an unknown command.
  for (uint32_t known : {kCnxn, kAuth, kOpen, kOkay, kClse, kWrte, kStls})
    if (command == known) return true;
  return false;
}

// A decimal number of at most `limit`, the whole text.
bool Decimal(const std::string& text, uint64_t limit, uint64_t* value) {
  // More than 20 digits cannot fit in 64 bits, so longer text fails before any arithmetic.
  if (text.empty() || text.size() > 20) return false;
  uint64_t number = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    number = number * 10 + static_cast<uint64_t>(c - '0');
    // Checking after each digit keeps number at or below limit before the next multiply; with the
    // limits used here (at most 0xffffffff), number * 10 stays inside 64 bits.
    if (number > limit) return false;
  }
  *value = number;
  return true;
}

}  // namespace

Header DecodeHeader(const uint8_t bytes[kHeaderSize]) {
  return Header{U32(bytes), U32(bytes + 4), U32(bytes + 8), U32(bytes + 12), U32(bytes + 16), U32(bytes + 20)};
}

const char* HeaderProblem(const Header& header, uint32_t max_payload) {
  // The magic must be the bitwise complement of the command; for kOkay 0x59414b4f it is
  // 0xa6beb4b0.
  if (header.magic != (header.command ^ 0xffffffffu)) return "bad magic";
  if (!KnownCommand(header.command)) return "unknown command";
  if (header.length > max_payload) return "payload longer than agreed";
  return nullptr;
}

uint32_t Checksum(const void* data, size_t size) {
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  uint32_t sum = 0;
  // The sum wraps modulo 2^32; for example, the bytes 0xff and 0x01 give 0x100.
  for (size_t i = 0; i < size; ++i) sum += bytes[i];
  return sum;
}

void PutU32(std::string& out, uint32_t value) {
  char bytes[4] = {static_cast<char>(value), static_cast<char>(value >> 8), static_cast<char>(value >> 16),
                   static_cast<char>(value >> 24)};
  out.append(bytes, 4);
}

void PutU64(std::string& out, uint64_t value) {
  PutU32(out, static_cast<uint32_t>(value));
  PutU32(out, static_cast<uint32_t>(value >> 32));
}

std::string EncodeMessage(uint32_t command, uint32_t arg0, uint32_t arg1, const void* payload, size_t size,
                          bool with_checksum) {
  std::string message;
  message.reserve(kHeaderSize + size);
  PutU32(message, command);
  PutU32(message, arg0);
  PutU32(message, arg1);
  PutU32(message, static_cast<uint32_t>(size));
  // The check field is zero when no checksum is wanted.
  PutU32(message, with_checksum ? Checksum(payload, size) : 0);
  PutU32(message, command ^ 0xffffffffu);
  // With size 0 the payload pointer is never touched.
  if (size > 0) message.append(static_cast<const char*>(payload), size);
  return message;
}

std::string CommandName(uint32_t command) {
  std::string name;
  for (int i = 0; i < 4; ++i) {
    char c = static_cast<char>(command >> (8 * i));
    // Any byte outside 'A' to 'Z' switches the whole word to hex, so 0x00000001 gives
    // "0x00000001".
    if (c < 'A' || c > 'Z') {
      char hex[16];
      snprintf(hex, sizeof hex, "0x%08x", command);
      return hex;
    }
    name += c;
  }
  return name;
}

std::string EncodeShellPacket(uint8_t id, const void* data, size_t size) {
  std::string packet(1, static_cast<char>(id));
  PutU32(packet, static_cast<uint32_t>(size));
  if (size > 0) packet.append(static_cast<const char*>(data), size);
  return packet;
}

void ShellPacketReader::Feed(const void* data, size_t size) {
  // What was read is dropped once it is most of the buffer.
  if (at_ > 0 && at_ >= pending_.size() / 2) {
    pending_.erase(0, at_);
    at_ = 0;
  }
  pending_.append(static_cast<const char*>(data), size);
}

bool ShellPacketReader::Next(Piece* piece) {
  if (!in_packet_) {
    // A header split across Feed calls waits until all five bytes have arrived.
    if (pending_.size() - at_ < kShellHeaderSize) return false;
    current_.id = static_cast<uint8_t>(pending_[at_]);
    current_.length = U32(reinterpret_cast<const uint8_t*>(pending_.data() + at_ + 1));
    current_.offset = 0;
    at_ += kShellHeaderSize;
    in_packet_ = true;
  }
  size_t available = pending_.size() - at_;
  uint32_t left = current_.length - current_.offset;
  // A zero-length packet has left 0, so it falls through and yields one empty piece that is both
  // first and last.
  if (available == 0 && left > 0) return false;
  size_t take = std::min<size_t>(available, left);
  piece->id = current_.id;
  piece->length = current_.length;
  piece->offset = current_.offset;
  piece->data.assign(pending_, at_, take);
  at_ += take;
  current_.offset += static_cast<uint32_t>(take);
  if (current_.offset == current_.length) in_packet_ = false;
  return true;
}

bool ParseWindowSize(const std::string& text, WindowSize* size) {
  // Without a NUL, find gives npos and the whole text is kept.
  std::string words = text.substr(0, text.find('\0'));
  uint64_t values[4];
  const char separators[] = {'x', ',', 'x'};
  size_t start = 0;
  for (int i = 0; i < 4; ++i) {
    // The fourth field runs to the end: "24x80,0x0" gives 24, 80, 0, 0.
    size_t end = i < 3 ? words.find(separators[i], start) : words.size();
    // An empty field fails Decimal, so "x80,0x0" is rejected.
    if (end == std::string::npos || !Decimal(words.substr(start, end - start), 0xffff, &values[i])) return false;
    start = end + 1;
  }
  *size = WindowSize{static_cast<uint16_t>(values[0]), static_cast<uint16_t>(values[1]),
                     static_cast<uint16_t>(values[2]), static_cast<uint16_t>(values[3])};
  return true;
}

SyncRequest DecodeSyncRequest(const uint8_t bytes[kSyncHeaderSize]) { return SyncRequest{U32(bytes), U32(bytes + 4)}; }

const char* SyncRequestProblem(const SyncRequest& request, bool in_send) {
  if (in_send) {
    if (request.id == SyncId("DATA")) return request.length > kSyncMaxData ? "data chunk too long" : nullptr;
    if (request.id == SyncId("DONE")) return nullptr;  // the length is the file's time
    return "only DATA and DONE may follow SEND";
  }
  for (uint32_t id : {SyncId("LIST"), SyncId("LIS2"), SyncId("STAT"), SyncId("STA2"), SyncId("LST2"),
                      SyncId("RECV"), SyncId("SEND")})
    if (request.id == id) return request.length > kSyncMaxPath ? "path too long" : nullptr;
  if (request.id == SyncId("QUIT")) return nullptr;
  return "unknown request";
}

bool ParseSendTarget(const std::string& text, std::string* path, uint32_t* mode) {
  // rfind keeps commas in the path: "/sdcard/a,b,420" gives path "/sdcard/a,b" and mode 420.
  size_t comma = text.rfind(',');
  uint64_t value = 0;
  if (comma == std::string::npos || !Decimal(text.substr(comma + 1), 0xffffffffu, &value)) return false;
  *path = text.substr(0, comma);
  *mode = static_cast<uint32_t>(value);
  return !path->empty();
}

std::string NormalPhonePath(const std::string& path) {
  std::vector<std::string> parts;
  size_t start = 0;
  // The <= lets the part after the last slash, or the whole path without slashes, be read before
  // start passes the end.
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    std::string part = path.substr(start, end - start);
    if (part == "..") {
      // ".." at the root pops nothing, so the result never climbs above "/".
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  std::string normal;
  for (const std::string& part : parts) normal += "/" + part;
  // "a//b/../c/." becomes "/a/c", and an empty path becomes "/".
  return normal.empty() ? "/" : normal;
}

}  // namespace sim::adb
