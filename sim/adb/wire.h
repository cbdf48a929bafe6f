#pragma once
// The adb wire formats, as pure functions: transport messages (a 24-byte
// header and a payload), the shell protocol's packets and the file service's
// requests. Nothing here does I/O, so every parser can be fed any bytes.
#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

namespace sim::adb {

// Transport commands: four ASCII letters read as a little-endian word.
inline constexpr uint32_t kCnxn = 0x4e584e43;
inline constexpr uint32_t kAuth = 0x48545541;
inline constexpr uint32_t kOpen = 0x4e45504f;
inline constexpr uint32_t kOkay = 0x59414b4f;
inline constexpr uint32_t kClse = 0x45534c43;
inline constexpr uint32_t kWrte = 0x45545257;
inline constexpr uint32_t kSync = 0x434e5953;  // obsolete; never valid on the wire
inline constexpr uint32_t kStls = 0x534c5453;

inline constexpr uint32_t kVersionMin = 0x01000000;
// From this version on, payloads carry no checksum.
inline constexpr uint32_t kVersionSkipChecksum = 0x01000001;
inline constexpr uint32_t kVersion = kVersionSkipChecksum;

inline constexpr size_t kHeaderSize = 24;
inline constexpr uint32_t kMaxPayload = 1024 * 1024;
// Until the host is let in: the protocol's first size, room for a connect
// banner, a key or a signature, and no more.
inline constexpr uint32_t kHandshakePayload = 4096;

// AUTH's first argument.
inline constexpr uint32_t kAuthToken = 1;
inline constexpr uint32_t kAuthSignature = 2;
inline constexpr uint32_t kAuthPublicKey = 3;
inline constexpr size_t kTokenSize = 20;

struct Header {
  uint32_t command = 0;
  uint32_t arg0 = 0;
  uint32_t arg1 = 0;
  uint32_t length = 0;
  uint32_t check = 0;
  uint32_t magic = 0;
};

Header DecodeHeader(const uint8_t bytes[kHeaderSize]);
// Why a header cannot start a message (nullptr when it can): a magic that is
// not the command's complement, an unknown command, a payload longer than
// `max_payload`.
const char* HeaderProblem(const Header& header, uint32_t max_payload);
// The sum of the payload's bytes, as the older protocol versions check it.
uint32_t Checksum(const void* data, size_t size);
// A whole message; the checksum only when `with_checksum`.
std::string EncodeMessage(uint32_t command, uint32_t arg0, uint32_t arg1, const void* payload, size_t size,
                          bool with_checksum);
// A command as text ("CNXN"; "0x..." for one that is not letters).
std::string CommandName(uint32_t command);

// --- the shell protocol: [id:1][length:4 LE][data] packets on a stream.
enum ShellId : uint8_t {
  kShellStdin = 0,
  kShellStdout = 1,
  kShellStderr = 2,
  kShellExit = 3,
  kShellCloseStdin = 4,
  kShellWindowSize = 5,
};
inline constexpr size_t kShellHeaderSize = 5;

std::string EncodeShellPacket(uint8_t id, const void* data, size_t size);

// Splits a byte stream into shell packets, however the stream is cut, and
// hands each packet's data on as it arrives: a packet may be as long as its
// 32-bit length says and is never held whole.
class ShellPacketReader {
 public:
  // Part of one packet's data.
  struct Piece {
    uint8_t id = 0;
    uint32_t length = 0;  // the whole packet's
    uint32_t offset = 0;  // where `data` starts in the packet
    std::string data;
    bool first() const { return offset == 0; }
    bool last() const { return offset + data.size() == length; }
  };
  void Feed(const void* data, size_t size);
  // The next piece there is (a packet without data gives one empty piece).
  bool Next(Piece* piece);

 private:
  std::string pending_;
  size_t at_ = 0;
  bool in_packet_ = false;  // a header was read; its data is under way
  Piece current_;           // id, length and offset of that packet
};

struct WindowSize {
  uint16_t rows = 0, cols = 0, x_pixels = 0, y_pixels = 0;
};
// "ROWSxCOLS,XPIXxYPIX" (a NUL may end it); false for anything else.
bool ParseWindowSize(const std::string& text, WindowSize* size);

// --- the file service: 8-byte requests ([id:4][length:4 LE]) and replies.
inline constexpr uint32_t SyncId(const char (&four)[5]) {
  return static_cast<uint32_t>(static_cast<uint8_t>(four[0])) |
         static_cast<uint32_t>(static_cast<uint8_t>(four[1])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(four[2])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(four[3])) << 24;
}
inline constexpr size_t kSyncHeaderSize = 8;
inline constexpr uint32_t kSyncMaxPath = 1024;
inline constexpr uint32_t kSyncMaxData = 64 * 1024;

struct SyncRequest {
  uint32_t id = 0;
  uint32_t length = 0;
};
SyncRequest DecodeSyncRequest(const uint8_t bytes[kSyncHeaderSize]);
// Why a request cannot be served (nullptr when it can): an unknown id, or a
// path or data chunk longer than the protocol allows. `in_send`: between a
// SEND and its DONE, where only DATA and DONE may come.
const char* SyncRequestProblem(const SyncRequest& request, bool in_send);
// SEND's "PATH,MODE": the path and the mode (decimal); false without a
// valid mode.
bool ParseSendTarget(const std::string& text, std::string* path, uint32_t* mode);

// Little-endian appends for building replies.
void PutU32(std::string& out, uint32_t value);
void PutU64(std::string& out, uint64_t value);

// --- the phone's paths: an absolute path with "." and ".." resolved the
// way the phone's root does (".." of "/" is "/"), duplicate slashes gone.
// A relative path is taken from "/". The result never leaves "/".
std::string NormalPhonePath(const std::string& path);

}  // namespace sim::adb
