/*
 * Reads and writes the phone's adb_keys and checks AUTH signatures against the keys listed there.
 * A line's base64 text is decoded into the key structure and checked for a 64-word modulus and an
 * odd modulus and exponent. The numbers are then handed to OpenSSL as an RSA public key, which
 * verifies a signature over the token as if the token were a SHA-1 digest. Reading goes through
 * OpenRegular, which inspects the path before opening it so that only a regular file is read, and
 * records a Version so callers can tell one file from its replacement. TrustKey rewrites the whole
 * list into a temporary file beside it and renames that file into place.
 */
#include "keys.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/rsa.h>
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>

#include "base/unique_fd.h"
#include "phone_layout.h"

namespace sim::adb {
namespace {

// The key structure: the modulus size in 32-bit words, -1/n[0] mod 2^32,
// the modulus and R^2 mod n as little-endian words, and the exponent.
constexpr uint32_t kModulusWords = 64;
constexpr size_t kModulusBytes = kModulusWords * 4;
// 4 + 4 + 256 + 256 + 4 = 524 bytes, and a decoded key must be exactly this long; 524 bytes are
// 175 base64 groups, or 700 characters ending in one '='.
constexpr size_t kStructureBytes = 4 + 4 + kModulusBytes + kModulusBytes + 4;

// Little-endian, so the bytes 40 00 00 00 give 64; the caller must supply four readable bytes.
uint32_t U32(const uint8_t* bytes) {
  return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
         static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

// Anything outside the alphabet, including '=' and whitespace, gives -1, which makes the decode
// fail.
int Base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// Decodes strictly: each group of four characters carries 24 bits, for example "TQ==" gives 19,
// 16, 0, 0, which is 0x4D0000, so the group yields the single byte 0x4D.
bool DecodeBase64(const std::string& text, std::vector<uint8_t>* out) {
  if (text.size() % 4 != 0) return false;
  out->clear();
  for (size_t i = 0; i < text.size(); i += 4) {
    int v[4];
    size_t padding = 0;
    for (size_t j = 0; j < 4; ++j) {
      char c = text[i + j];
      // '=' is accepted only in the third or fourth place of the last group; anywhere else it
      // reaches Base64Value and fails.
      if (c == '=' && i + 4 == text.size() && j >= 2) {
        v[j] = 0;
        ++padding;
        continue;
      }
      // Once a '=' has been seen, any later non-'=' character fails, so "AB=C" is rejected.
      if (padding > 0 || (v[j] = Base64Value(c)) < 0) return false;
    }
    uint32_t group = static_cast<uint32_t>(v[0] << 18 | v[1] << 12 | v[2] << 6 | v[3]);
    out->push_back(static_cast<uint8_t>(group >> 16));
    if (padding < 2) out->push_back(static_cast<uint8_t>(group >> 8));
    if (padding < 1) out->push_back(static_cast<uint8_t>(group));
  }
  return true;
}

}  // namespace

std::string KeysPath(const std::string& state_dir) { return state_dir + "/" + PHONE_ADB_KEYS_FILE; }

bool DecodeKeyStructure(const std::string& base64, std::vector<uint8_t>* modulus_be, uint32_t* exponent) {
  std::vector<uint8_t> bytes;
  if (!DecodeBase64(base64, &bytes) || bytes.size() != kStructureBytes || U32(bytes.data()) != kModulusWords)
    return false;
  // The modulus starts after the word count and the -1/n[0] word, and is reversed into the
  // big-endian order BN_bin2bn reads; the R^2 words are never used.
  const uint8_t* modulus_le = bytes.data() + 8;
  modulus_be->assign(kModulusBytes, 0);
  for (size_t i = 0; i < kModulusBytes; ++i) (*modulus_be)[i] = modulus_le[kModulusBytes - 1 - i];
  *exponent = U32(bytes.data() + 8 + 2 * kModulusBytes);
  // An even modulus or exponent is no RSA key.
  return (modulus_le[0] & 1) != 0 && (*exponent & 1) != 0 && *exponent > 1;
}

// The key text is everything before the first space, tab, CR or LF; a line with no separator is
// taken whole.
std::unique_ptr<PublicKey> PublicKey::FromLine(const std::string& line) {
  std::string base64 = line.substr(0, line.find_first_of(" \t\r\n"));
  std::vector<uint8_t> modulus;
  uint32_t exponent = 0;
  if (!DecodeKeyStructure(base64, &modulus, &exponent)) return nullptr;
  // The numbers become a key through the library: no arithmetic of our own.
  BIGNUM* n = BN_bin2bn(modulus.data(), static_cast<int>(modulus.size()), nullptr);
  BIGNUM* e = BN_new();
  OSSL_PARAM_BLD* build = OSSL_PARAM_BLD_new();
  OSSL_PARAM* params = nullptr;
  EVP_PKEY_CTX* context = EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr);
  EVP_PKEY* key = nullptr;
  bool made = n != nullptr && e != nullptr && build != nullptr && context != nullptr && BN_set_word(e, exponent) &&
              OSSL_PARAM_BLD_push_BN(build, OSSL_PKEY_PARAM_RSA_N, n) &&
              OSSL_PARAM_BLD_push_BN(build, OSSL_PKEY_PARAM_RSA_E, e) &&
              (params = OSSL_PARAM_BLD_to_param(build)) != nullptr && EVP_PKEY_fromdata_init(context) == 1 &&
              EVP_PKEY_fromdata(context, &key, EVP_PKEY_PUBLIC_KEY, params) == 1;
  // These are freed whether or not the key was made; only `key` outlives this function.
  EVP_PKEY_CTX_free(context);
  OSSL_PARAM_free(params);
  OSSL_PARAM_BLD_free(build);
  BN_free(e);
  BN_free(n);
  // EVP_PKEY_free accepts null, so this covers a failure that happened before or inside fromdata.
  if (!made) {
    EVP_PKEY_free(key);
    return nullptr;
  }
  // The constructor is private, so make_unique cannot reach it.
  std::unique_ptr<PublicKey> result(new PublicKey);
  result->key_ = key;
  result->base64_ = base64;
  return result;
}

PublicKey::~PublicKey() { EVP_PKEY_free(static_cast<EVP_PKEY*>(key_)); }

// Any failing step, including an empty or wrong-length signature, gives false rather than an
// error.
bool PublicKey::Signed(const uint8_t* token, size_t token_size, const std::string& signature) const {
  EVP_PKEY_CTX* context = EVP_PKEY_CTX_new(static_cast<EVP_PKEY*>(key_), nullptr);
  // The token stands where a SHA-1 digest would: it is verified as one.
  bool good = context != nullptr && EVP_PKEY_verify_init(context) == 1 &&
              EVP_PKEY_CTX_set_rsa_padding(context, RSA_PKCS1_PADDING) == 1 &&
              EVP_PKEY_CTX_set_signature_md(context, EVP_sha1()) == 1 &&
              EVP_PKEY_verify(context, reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                              token, token_size) == 1;
  EVP_PKEY_CTX_free(context);
  return good;
}

// The set needs an explicit length of 5 so that it includes NUL; "AAAA c\0" gives "AAAA".
std::string KeyText(const std::string& line) { return line.substr(0, line.find_first_of(std::string(" \t\r\n\0", 5))); }

namespace {

const char* FileKind(mode_t mode) {
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISLNK(mode)) return "a symbolic link";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISSOCK(mode)) return "a socket";
  return "something else";
}

// Times are in nanoseconds: 2 s and 5 ns give 2000000005.
KeyList::Version VersionOf(const struct stat& about) {
  auto ns = [](const timespec& at) { return static_cast<int64_t>(at.tv_sec) * 1000000000 + at.tv_nsec; };
  return {static_cast<uint64_t>(about.st_dev), static_cast<uint64_t>(about.st_ino),
          static_cast<uint64_t>(about.st_size), ns(about.st_ctim), ns(about.st_mtim)};
}

// The file's text, or false with `list->problem` set.
// The file opened for reading only when it is a regular file, and what it
// is (`opened`); otherwise not valid, with `list->problem` set (left empty
// when there is no file).
UniqueFd OpenRegular(const std::string& path, KeyList* list, struct stat* opened) {
  // Looked at before it is opened: a FIFO or a device is never opened, so
  // nothing here waits for a writer or wakes a driver.
  UniqueFd where(open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
  struct stat about;
  // O_PATH with O_NOFOLLOW opens nothing for I/O and stops at a link itself; a missing file leaves
  // `problem` empty and `version` zero, which callers read as no file.
  if (!where.valid() || fstat(where.get(), &about) != 0) {
    if (errno != ENOENT) list->problem = path + ": " + strerror(errno);
    return UniqueFd();
  }
  // A refused file still records its version, so that a caller can tell when it changes.
  if (!S_ISREG(about.st_mode)) {
    list->version = VersionOf(about);
    list->problem = path + " is " + FileKind(about.st_mode) + ", not a regular file";
    return UniqueFd();
  }
  // Reopening through /proc opens the very inode already inspected, not whatever the path names by
  // now.
  std::string reopen = "/proc/self/fd/" + std::to_string(where.get());
  UniqueFd file(open(reopen.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!file.valid() || fstat(file.get(), opened) != 0) {
    list->problem = path + ": " + strerror(errno);
    return UniqueFd();
  }
  // A second guard: if the descriptor now names another file, it is refused.
  if (opened->st_ino != about.st_ino || opened->st_dev != about.st_dev) {
    list->problem = path + " changed while it was opened";
    return UniqueFd();
  }
  return file;
}

bool ReadKeysFile(const std::string& path, KeyList* list, std::string* text) {
  struct stat opened;
  UniqueFd file = OpenRegular(path, list, &opened);
  if (!file.valid()) return false;
  std::string chunk(64 * 1024, '\0');
  // The version is taken from the opened file only after a whole read, so it matches the text
  // returned.
  for (;;) {
    ssize_t n = read(file.get(), chunk.data(), chunk.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      list->problem = path + ": " + strerror(errno);
      return false;
    }
    if (n == 0) break;
    text->append(chunk.data(), static_cast<size_t>(n));
    // The check runs per chunk, so a file of 1 MiB plus one byte reads up to one more chunk, then
    // is refused.
    if (text->size() > kMaxKeysFileSize) {
      list->problem = path + " is longer than " + std::to_string(kMaxKeysFileSize) + " bytes";
      return false;
    }
  }
  list->version = VersionOf(opened);
  return true;
}

}  // namespace

void KeepKeysPrivate(const std::string& state_dir) {
  KeyList ignored;
  struct stat opened;
  UniqueFd file = OpenRegular(KeysPath(state_dir), &ignored, &opened);
  // Only the effective user's own file is tightened, and only if group or others have any bit:
  // 0644 becomes 0600.
  if (file.valid() && opened.st_uid == geteuid() && (opened.st_mode & 077) != 0) {
    if (fchmod(file.get(), opened.st_mode & 0700) != 0) {
      // Left as it was: the next adb-trust writes it owner-only anyway.
    }
  }
}

KeyList ReadKeyList(const std::string& state_dir) {
  KeyList list;
  std::string text;
  if (!ReadKeysFile(KeysPath(state_dir), &list, &text)) return list;
  std::istringstream lines(text);
  std::string line;
  // Blank lines and lines starting with whitespace give an empty key and are skipped; order is
  // kept.
  while (std::getline(lines, line)) {
    std::string key = KeyText(line);
    if (!key.empty()) list.keys.push_back(key);
  }
  return list;
}

// Every key is parsed again on each check; lines that hold no key are passed over, and the first
// match wins.
bool SignedByListedKey(const KeyList& list, const uint8_t* token, size_t token_size, const std::string& signature) {
  for (const std::string& text : list.keys) {
    std::unique_ptr<PublicKey> key = PublicKey::FromLine(text);
    if (key != nullptr && key->Signed(token, token_size, signature)) return true;
  }
  return false;
}

bool TrustKey(const std::string& state_dir, const std::string& key_text, std::string* error) {
  // Only the first line counts, with trailing CRs and NULs removed: "AAAA c\r\n" becomes "AAAA c".
  std::string line = key_text.substr(0, key_text.find('\n'));
  while (!line.empty() && (line.back() == '\r' || line.back() == '\0')) line.pop_back();
  std::unique_ptr<PublicKey> key = PublicKey::FromLine(line);
  if (key == nullptr) {
    *error = kNotAKey;
    return false;
  }
  std::string path = KeysPath(state_dir);
  KeyList list;
  std::string text;
  // A missing file (false with no problem) starts an empty list; a refused or unreadable file
  // stops the change.
  if (!ReadKeysFile(path, &list, &text) && !list.problem.empty()) {
    *error = "cannot trust a key: " + list.problem;
    return false;
  }
  // The other lines stay as they are; this key becomes the last one.
  std::string kept;
  std::istringstream lines(text);
  std::string listed;
  // Every line whose key equals this one is dropped, duplicates included; all other lines, even
  // those without a key, are kept unchanged.
  while (std::getline(lines, listed))
    if (KeyText(listed) != key->base64()) kept += listed + '\n';
  kept += line + '\n';

  std::string folder = std::filesystem::path(path).parent_path();
  std::error_code made;
  // An error here is left to show up as mkostemp's failure.
  std::filesystem::create_directories(folder, made);
  // The temporary file shares the folder, so the rename stays on one filesystem and replaces the
  // old file in one step.
  std::string temporary = folder + "/.adb_keys.XXXXXX";
  UniqueFd file(mkostemp(temporary.data(), O_CLOEXEC));
  if (!file.valid()) {
    *error = "cannot trust a key: cannot create a file in " + folder + ": " + strerror(errno);
    return false;
  }
  // Root trusting a key for a phone of another user hands the file to that
  // user, the only one who may read it.
  struct stat owner;
  // When run as root, the file goes to the owner of the state directory; if that directory cannot
  // be stat'ed, the chown is skipped.
  bool written = fchmod(file.get(), 0600) == 0 &&
                 (geteuid() != 0 || stat(state_dir.c_str(), &owner) != 0 ||
                  fchown(file.get(), owner.st_uid, owner.st_gid) == 0);
  for (size_t done = 0; written && done < kept.size();) {
    ssize_t n = write(file.get(), kept.data() + done, kept.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A write of zero bytes counts as a failure, so the loop cannot spin.
    written = n > 0;
    if (written) done += static_cast<size_t>(n);
  }
  // The data reaches the disk before the name is switched, so a crash never leaves a half-written
  // adb_keys.
  written = written && fsync(file.get()) == 0;
  int closed = close(file.Release());
  if (!written || closed != 0 || rename(temporary.c_str(), path.c_str()) != 0) {
    *error = "cannot trust a key: cannot replace " + path + ": " + strerror(errno);
    // On every failure the temporary file is removed and the old list stays in place.
    unlink(temporary.c_str());
    return false;
  }
  return true;
}

}  // namespace sim::adb
