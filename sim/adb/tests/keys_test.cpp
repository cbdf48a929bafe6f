// Trusted keys: the public key format, signatures over AUTH tokens, and the
// phone's adb_keys file.
#include "keys.h"

#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <filesystem>
#include <fstream>

namespace sim::adb {
namespace {

// A new 2048-bit key and its public half as adbkey.pub holds it.
struct TestKey {
  EVP_PKEY* key = nullptr;
  std::string line;

  TestKey() {
    key = EVP_RSA_gen(2048);
    BIGNUM *n = nullptr, *e = nullptr;
    EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_RSA_N, &n);
    EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_RSA_E, &e);
    BN_CTX* context = BN_CTX_new();
    BIGNUM* r32 = BN_new();
    BIGNUM* n0inv = BN_new();
    BIGNUM* rr = BN_new();
    BN_set_bit(r32, 32);
    BN_mod_inverse(n0inv, n, r32, context);
    BN_sub(n0inv, r32, n0inv);  // -1/n mod 2^32
    BN_set_bit(rr, 4096);
    BN_mod(rr, rr, n, context);  // R^2 mod n
    unsigned char structure[524] = {};
    structure[0] = 64;
    BN_bn2lebinpad(n0inv, structure + 4, 4);
    BN_bn2lebinpad(n, structure + 8, 256);
    BN_bn2lebinpad(rr, structure + 264, 256);
    BN_bn2lebinpad(e, structure + 520, 4);
    unsigned char text[4 * (sizeof structure + 2) / 3 + 1];
    int length = EVP_EncodeBlock(text, structure, sizeof structure);
    line = std::string(reinterpret_cast<char*>(text), static_cast<size_t>(length)) + " tester@station";
    for (BIGNUM* number : {n, e, r32, n0inv, rr}) BN_free(number);
    BN_CTX_free(context);
  }
  ~TestKey() { EVP_PKEY_free(key); }

  // Signs the token as the host does: PKCS#1 v1.5, the token as a SHA-1 digest.
  std::string Sign(const std::string& token) const {
    EVP_PKEY_CTX* context = EVP_PKEY_CTX_new(key, nullptr);
    EVP_PKEY_sign_init(context);
    EVP_PKEY_CTX_set_rsa_padding(context, RSA_PKCS1_PADDING);
    EVP_PKEY_CTX_set_signature_md(context, EVP_sha1());
    size_t size = 0;
    const auto* data = reinterpret_cast<const unsigned char*>(token.data());
    EVP_PKEY_sign(context, nullptr, &size, data, token.size());
    std::string signature(size, '\0');
    EVP_PKEY_sign(context, reinterpret_cast<unsigned char*>(signature.data()), &size, data, token.size());
    EVP_PKEY_CTX_free(context);
    return signature;
  }
};

const uint8_t* Bytes(const std::string& text) { return reinterpret_cast<const uint8_t*>(text.data()); }

TEST(AdbKeys, AcceptsOnlyTheKeysOwnSignatureOverTheToken) {
  TestKey signer, other;
  std::unique_ptr<PublicKey> key = PublicKey::FromLine(signer.line + "\n");
  ASSERT_NE(key, nullptr);
  std::string token(20, '\0');
  for (size_t i = 0; i < token.size(); ++i) token[i] = static_cast<char>(i * 13 + 1);
  std::string signature = signer.Sign(token);
  EXPECT_TRUE(key->Signed(Bytes(token), token.size(), signature));
  std::string other_token = token;
  other_token[19] ^= 1;
  EXPECT_FALSE(key->Signed(Bytes(other_token), other_token.size(), signature));
  EXPECT_FALSE(key->Signed(Bytes(token), token.size(), other.Sign(token)));
  std::string damaged = signature;
  damaged[100] ^= 0x40;
  EXPECT_FALSE(key->Signed(Bytes(token), token.size(), damaged));
  EXPECT_FALSE(key->Signed(Bytes(token), token.size(), signature.substr(1)));
  EXPECT_FALSE(key->Signed(Bytes(token), token.size(), ""));
}

TEST(AdbKeys, RefusesLinesThatHoldNoKey) {
  TestKey signer;
  std::string base64 = signer.line.substr(0, signer.line.find(' '));
  std::string cut = base64.substr(0, base64.size() - 4);
  std::string bad_char = base64;
  bad_char[10] = '*';
  for (const std::string& line : {std::string(), std::string("QUFBQQ== x@y"), cut, bad_char,
                                   std::string("ssh-rsa AAAAB3NzaC1yc2E x@y"), base64.substr(1)})
    EXPECT_EQ(PublicKey::FromLine(line), nullptr) << line;
}

TEST(AdbKeys, TrustsKeysAddedToThePhonesList) {
  TestKey first, second;
  char pattern[] = "/tmp/adb-keys.XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  std::string state = pattern;
  std::string token(20, 't');
  EXPECT_FALSE(TrustedSignature(state, Bytes(token), token.size(), first.Sign(token)));
  std::string error;
  ASSERT_TRUE(TrustKey(state, first.line + "\n", &error)) << error;
  ASSERT_TRUE(TrustKey(state, second.line, &error)) << error;
  ASSERT_TRUE(TrustKey(state, first.line + "\n", &error)) << error;  // listed once
  EXPECT_FALSE(TrustKey(state, "not a key\n", &error));
  EXPECT_TRUE(TrustedSignature(state, Bytes(token), token.size(), first.Sign(token)));
  EXPECT_TRUE(TrustedSignature(state, Bytes(token), token.size(), second.Sign(token)));
  std::ifstream keys(KeysPath(state));
  std::string line;
  int lines = 0;
  while (std::getline(keys, line)) ++lines;
  EXPECT_EQ(lines, 2);
  std::filesystem::remove_all(state);
}

}  // namespace
}  // namespace sim::adb
