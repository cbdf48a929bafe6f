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

// Whether a key listed in the phone's adb_keys signed `token`.
bool TrustedSignature(const std::string& state_dir, const uint8_t* token, size_t token_size,
                      const std::string& signature);

// Whether the key of `key_line` ("BASE64 comment", as a host offers it) is
// listed in the phone's adb_keys.
bool KeyListed(const std::string& state_dir, const std::string& key_line);

// Adds the key in `key_text` (an adbkey.pub file's text) to the phone's
// adb_keys; false, with `error` set, when it holds no key. A key already
// listed is not added again.
bool TrustKey(const std::string& state_dir, const std::string& key_text, std::string* error);

}  // namespace sim::adb
