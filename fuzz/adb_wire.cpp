// The debug bridge's parsers with any bytes: the first byte picks the
// parser, the rest is its input. Invariants: a transport header is taken
// exactly when its magic, command and length are right, and its fields are
// the bytes; shell packets split however the stream is cut and encode back
// to the stream; file service requests are taken only within the protocol's
// limits, and a SEND target gives its path back; a phone path comes out
// absolute and normal, whatever came in; window sizes print back; a key
// line is a key only when its structure decodes. The login, driven through
// any sequence of connects, signatures, offered keys and changes of the
// key list, lets a host in exactly when a listed key signed the token it
// was last sent, or when its offered key was trusted after the offer, and
// never for an offer alone.
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <string>

#include "fuzz_check.h"
#include "keys.h"
#include "login.h"
#include "test_key.h"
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
  size_t piece_size = 1 + static_cast<uint8_t>(bytes[0]) % 16;
  std::string stream = bytes.substr(1);
  ShellPacketReader reader;
  std::string encoded, data;
  uint32_t length = 0;
  uint8_t id = 0;
  size_t whole = 0;  // the stream's bytes that are whole packets
  for (size_t at = 0; at < stream.size(); at += piece_size) {
    size_t fed = std::min(piece_size, stream.size() - at);
    reader.Feed(stream.data() + at, fed);
    ShellPacketReader::Piece piece;
    while (reader.Next(&piece)) {
      FUZZ_CHECK(piece.data.size() <= fed, "a piece of %zu bytes from %zu fed", piece.data.size(), fed);
      if (piece.first()) {
        id = piece.id;
        length = piece.length;
        data.clear();
      }
      FUZZ_CHECK(piece.id == id && piece.length == length && piece.offset == data.size(), "pieces out of order");
      data += piece.data;
      if (piece.last()) {
        encoded += EncodeShellPacket(id, data.data(), data.size());
        whole = encoded.size();
      }
    }
  }
  FUZZ_CHECK(stream.compare(0, encoded.size(), encoded) == 0, "packets do not encode back to the stream");
  // What is left is one packet under way: its header, and part of its data
  // handed on already.
  size_t left = stream.size() - whole;
  FUZZ_CHECK(left < kShellHeaderSize || left == kShellHeaderSize + data.size() || data.size() == length,
             "%zu bytes left, %zu of a packet handed on", left, data.size());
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

// Two keys, A and B, and a few tokens each of them signed: the login is
// fed signatures that are genuine or not without signing at every input.
struct Signers {
  static constexpr int kTokens = 4;
  TestKey keys[2];
  std::string tokens[kTokens];
  std::string signatures[2][kTokens];
  Signers() {
    for (int t = 0; t < kTokens; ++t) {
      tokens[t] = std::string(kTokenSize, static_cast<char>('a' + t));
      for (int k = 0; k < 2; ++k) signatures[k][t] = keys[k].Sign(tokens[t]);
    }
  }
};

// Runs the login through the input's steps, beside a model of who may be in.
void LoginSteps(const std::string& bytes) {
  static Signers signers;
  Login login;
  std::vector<std::string> file;  // the keys the file holds
  bool refused = false;           // the file was replaced by a FIFO
  uint64_t version = 0;
  auto list = [&] {
    KeyList keys;
    keys.version.inode = version;
    if (refused) keys.problem = "refused";
    else keys.keys = file;
    return keys;
  };
  auto key_text = [&](int k) { return KeyText(signers.keys[k].line); };
  auto listed = [&](int k) {
    return !refused && std::find(file.begin(), file.end(), key_text(k)) != file.end();
  };
  int token = -1;              // the token the host was last sent, if any
  int offered = -1;            // the key it offered, if it did
  bool trusted_since = false;  // that key trusted since
  int auth_messages = 0;
  for (size_t at = 0; at + 1 < bytes.size() && at < 64; at += 2) {
    uint8_t step = static_cast<uint8_t>(bytes[at]) % 8;
    uint8_t arg = static_cast<uint8_t>(bytes[at + 1]);
    uint8_t next[kTokenSize];
    int next_token = arg % Signers::kTokens;
    memcpy(next, signers.tokens[next_token].data(), kTokenSize);
    Login::Answer answer = Login::Answer::kNothing;
    bool in_allowed = false;
    if (step == 0) {  // CNXN
      answer = login.Connected(next);
      FUZZ_CHECK(answer == Login::Answer::kSendToken, "CNXN not answered with a token");
      token = next_token;
      offered = -1;
    } else if (step == 1 || step == 2) {  // a signature by key A or B, over one of the tokens
      int k = step - 1;
      int signed_token = (arg >> 2) % Signers::kTokens;
      answer = login.Auth(kAuthSignature, signers.signatures[k][signed_token], list(), next);
      bool good = token >= 0 && ++auth_messages <= kMaxAuthMessages;
      in_allowed = good && listed(k) && signed_token == token;
      FUZZ_CHECK((answer == Login::Answer::kLetIn) == in_allowed,
                 "signature by %c over token %d (sent %d, listed %d): answer %d", 'A' + k, signed_token, token,
                 listed(k), static_cast<int>(answer));
      if (good && !in_allowed)
        FUZZ_CHECK(answer == Login::Answer::kSendToken, "a refused signature not answered with a token");
      if (answer == Login::Answer::kSendToken) token = next_token;
    } else if (step == 3) {  // anything else as an AUTH
      uint32_t type = arg % 5;
      answer = login.Auth(type, bytes.substr(at), list(), next);
      FUZZ_CHECK(answer != Login::Answer::kLetIn, "let in by an AUTH of type %u with no genuine signature", type);
      if (token >= 0) ++auth_messages;
      if (answer == Login::Answer::kSendToken) token = next_token;
      if (answer == Login::Answer::kNothing) offered = -2;  // some key: never one of ours
    } else if (step == 4) {  // the host offers key A or B
      int k = arg % 2;
      std::string line = signers.keys[k].line + std::string(1, '\0');
      answer = login.Auth(kAuthPublicKey, line, list(), next);
      FUZZ_CHECK(answer != Login::Answer::kLetIn, "let in by offering key %c", 'A' + k);
      if (token >= 0 && ++auth_messages <= kMaxAuthMessages) {
        FUZZ_CHECK(answer == Login::Answer::kNothing && login.waiting(), "an offer not waited on");
        offered = k;
        trusted_since = false;
      }
    } else {  // the key list changes, then the waiting host is looked at again
      ++version;
      if (step == 5 || step == 6) {  // phonesim adb-trust of A or B: the file replaced, the key last
        int k = step - 5;
        if (refused) file.clear();  // the FIFO removed first: adb-trust refuses one
        file.erase(std::remove(file.begin(), file.end(), key_text(k)), file.end());
        file.push_back(key_text(k));
        refused = false;
        if (k == offered) trusted_since = true;
      } else {  // a FIFO in its place: no key is listed
        refused = true;
        file.clear();
      }
      answer = login.Recheck(list());
      in_allowed = trusted_since && offered >= 0 && listed(offered);
      FUZZ_CHECK(answer == Login::Answer::kNothing || (answer == Login::Answer::kLetIn && in_allowed),
                 "a waiting host let in with no trust of its key since its offer");
      if (in_allowed && (step == 5 || step == 6) && step - 5 == offered)
        FUZZ_CHECK(answer == Login::Answer::kLetIn, "a host left waiting after its key was trusted");
    }
    if (answer == Login::Answer::kLetIn || answer == Login::Answer::kDrop) return;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 7) {
    case 0: TransportHeader(bytes); break;
    case 1: ShellStream(bytes); break;
    case 2: SyncRequests(bytes); break;
    case 3: PhonePath(bytes); break;
    case 4: Window(bytes); break;
    case 5: KeyLine(bytes); break;
    case 6: LoginSteps(bytes); break;
  }
  return 0;
}
