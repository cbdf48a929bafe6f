#pragma once
// For tests: an adb key pair made by OpenSSL, its public half in the text
// adbkey.pub holds, and signatures as the host makes them.
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <string>

namespace sim::adb {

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
  TestKey(const TestKey&) = delete;
  TestKey& operator=(const TestKey&) = delete;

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

}  // namespace sim::adb
