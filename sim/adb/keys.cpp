#include "keys.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/rsa.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "state_files.h"

namespace sim::adb {
namespace {

// The key structure: the modulus size in 32-bit words, -1/n[0] mod 2^32,
// the modulus and R^2 mod n as little-endian words, and the exponent.
constexpr uint32_t kModulusWords = 64;
constexpr size_t kModulusBytes = kModulusWords * 4;
constexpr size_t kStructureBytes = 4 + 4 + kModulusBytes + kModulusBytes + 4;

uint32_t U32(const uint8_t* bytes) {
  return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
         static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

int Base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

bool DecodeBase64(const std::string& text, std::vector<uint8_t>* out) {
  if (text.size() % 4 != 0) return false;
  out->clear();
  for (size_t i = 0; i < text.size(); i += 4) {
    int v[4];
    size_t padding = 0;
    for (size_t j = 0; j < 4; ++j) {
      char c = text[i + j];
      if (c == '=' && i + 4 == text.size() && j >= 2) {
        v[j] = 0;
        ++padding;
        continue;
      }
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

std::string KeysPath(const std::string& state_dir) { return state_dir + "/data/misc/adb/adb_keys"; }

bool DecodeKeyStructure(const std::string& base64, std::vector<uint8_t>* modulus_be, uint32_t* exponent) {
  std::vector<uint8_t> bytes;
  if (!DecodeBase64(base64, &bytes) || bytes.size() != kStructureBytes || U32(bytes.data()) != kModulusWords)
    return false;
  const uint8_t* modulus_le = bytes.data() + 8;
  modulus_be->assign(kModulusBytes, 0);
  for (size_t i = 0; i < kModulusBytes; ++i) (*modulus_be)[i] = modulus_le[kModulusBytes - 1 - i];
  *exponent = U32(bytes.data() + 8 + 2 * kModulusBytes);
  // An even modulus or exponent is no RSA key.
  return (modulus_le[0] & 1) != 0 && (*exponent & 1) != 0 && *exponent > 1;
}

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
  EVP_PKEY_CTX_free(context);
  OSSL_PARAM_free(params);
  OSSL_PARAM_BLD_free(build);
  BN_free(e);
  BN_free(n);
  if (!made) {
    EVP_PKEY_free(key);
    return nullptr;
  }
  std::unique_ptr<PublicKey> result(new PublicKey);
  result->key_ = key;
  result->base64_ = base64;
  return result;
}

PublicKey::~PublicKey() { EVP_PKEY_free(static_cast<EVP_PKEY*>(key_)); }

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

bool TrustedSignature(const std::string& state_dir, const uint8_t* token, size_t token_size,
                      const std::string& signature) {
  std::ifstream keys(KeysPath(state_dir));
  std::string line;
  while (std::getline(keys, line)) {
    std::unique_ptr<PublicKey> key = PublicKey::FromLine(line);
    if (key != nullptr && key->Signed(token, token_size, signature)) return true;
  }
  return false;
}

bool KeyListed(const std::string& state_dir, const std::string& key_line) {
  std::string base64 = key_line.substr(0, key_line.find_first_of(" \t\r\n", 0));
  base64 = base64.substr(0, base64.find('\0'));
  if (base64.empty()) return false;
  std::ifstream keys(KeysPath(state_dir));
  std::string line;
  while (std::getline(keys, line))
    if (line.substr(0, line.find_first_of(" \t\r")) == base64) return true;
  return false;
}

bool TrustKey(const std::string& state_dir, const std::string& key_text, std::string* error) {
  std::string line = key_text.substr(0, key_text.find('\n'));
  while (!line.empty() && (line.back() == '\r' || line.back() == '\0')) line.pop_back();
  std::unique_ptr<PublicKey> key = PublicKey::FromLine(line);
  if (key == nullptr) {
    *error = "not an adb public key (base64 of a 2048-bit RSA key structure, then a comment)";
    return false;
  }
  std::string path = KeysPath(state_dir);
  std::ifstream in(path);
  std::stringstream existing;
  existing << in.rdbuf();
  std::string text = existing.str();
  std::istringstream lines(text);
  std::string listed;
  while (std::getline(lines, listed))
    if (listed.substr(0, listed.find_first_of(" \t\r")) == key->base64()) return true;
  if (!text.empty() && text.back() != '\n') text += '\n';
  text += line + '\n';
  std::error_code made;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), made);
  return WriteWholeFile(path, text, error);
}

}  // namespace sim::adb
