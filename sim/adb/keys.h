#pragma once
// Who may use a phone's debug bridge: the RSA public keys in its adb_keys
// file, one a line in the platform's format (base64 of the key structure,
// then a comment), as `adb keygen` writes them to adbkey.pub.
#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

namespace sim::adb {

// The phone's list of trusted keys, inside its state directory.
std::string KeysPath(const std::string& state_dir);

// One key, ready to check signatures.
class PublicKey {
 public:
  // The key of one line ("BASE64 [comment]"); nullptr when the line holds
  // no key of this format.
  static std::unique_ptr<PublicKey> FromLine(const std::string& line);
  ~PublicKey();
  PublicKey(const PublicKey&) = delete;
  PublicKey& operator=(const PublicKey&) = delete;
  // Whether `signature` is this key's PKCS#1 v1.5 signature (SHA-1 digest
  // info) over `token`, the way the host signs an AUTH token.
  bool Signed(const uint8_t* token, size_t token_size, const std::string& signature) const;
  const std::string& base64() const { return base64_; }

 private:
  PublicKey() = default;
  void* key_ = nullptr;  // EVP_PKEY
  std::string base64_;
};

// The binary key structure from its base64 text; false when the text is not
// base64 or the structure is not a whole 2048-bit key.
bool DecodeKeyStructure(const std::string& base64, std::vector<uint8_t>* modulus_be, uint32_t* exponent);

// The phone's adb_keys as read at one moment.
struct KeyList {
  // Tells one version of the file from the next: the file is only ever
  // replaced whole, so a new version is a new file.
  struct Version {
    uint64_t device = 0, inode = 0, size = 0;
    int64_t changed_ns = 0, modified_ns = 0;
    bool operator==(const Version&) const = default;
  };
  std::vector<std::string> keys;  // each line's key (its base64 text), in the file's order
  Version version;                // all zero without a file
  std::string problem;            // why the file was refused; empty when it was read or is absent
};

// The file is no longer than this; a longer one is refused.
inline constexpr size_t kMaxKeysFileSize = 1024 * 1024;

// Reads the phone's adb_keys without ever waiting: anything but a regular
// file (a FIFO, a device, a folder, a symbolic link) is refused unopened.
KeyList ReadKeyList(const std::string& state_dir);

// An adb_keys file from before it was kept private becomes its owner's only.
void KeepKeysPrivate(const std::string& state_dir);

// Whether a key of `list` signed `token`.
bool SignedByListedKey(const KeyList& list, const uint8_t* token, size_t token_size, const std::string& signature);

// The key text (base64) of a line as a host offers it ("BASE64 comment",
// perhaps NUL-ended).
std::string KeyText(const std::string& line);

// What TrustKey says of a text that holds no key.
inline constexpr char kNotAKey[] = "not an adb public key (base64 of a 2048-bit RSA key structure, then a comment)";

// Adds the key in `key_text` (an adbkey.pub file's text) to the phone's
// adb_keys as its last line (a key listed already moves there: trusting it
// again is a new decision); false, with `error` set, when it holds no key
// or adb_keys cannot be read or replaced. The file is replaced whole and
// only its owner may read it.
bool TrustKey(const std::string& state_dir, const std::string& key_text, std::string* error);

}  // namespace sim::adb
