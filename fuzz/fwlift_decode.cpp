// fwlift: what reaches the tool from outside, decoded on its own: hex values
// of the command line, the EXT_CSD register, the CID, and the image-size
// rule. Invariants, each against a model written another way: a hex value is
// accepted exactly when every character is a hex digit and keeps its last
// sixteen digits; the EXT_CSD fields are the register's bytes; the CID
// fields are the register's bits, and the product name is its six
// characters and nothing more; an image is sendable exactly when it is 1 to
// MMC_IOC_MAX_BYTES long in whole 512-byte blocks.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cid.h"
#include "emmc/misc_sd.h"
#include "ext_csd.h"
#include "fuzz_check.h"
#include "hex_value.h"
#include "image_size.h"

namespace {

void CheckHex(const std::string& text) {
  const char* c_text = text.c_str();  // the tool sees the text up to its first NUL
  const size_t length = strlen(c_text);
  bool all_hex = true;
  for (size_t i = 0; i < length; ++i) all_hex = all_hex && isxdigit(static_cast<unsigned char>(c_text[i])) != 0;
  uint64_t value = 0xdeadbeef;
  const bool accepted = parse_hex(c_text, &value);
  FUZZ_CHECK(accepted == all_hex, "\"%s\" accepted %d", c_text, accepted);
  if (!accepted) {
    FUZZ_CHECK(value == 0xdeadbeef, "a refused value was stored");
    return;
  }
  const char* last_digits = c_text + (length > 16 ? length - 16 : 0);
  const uint64_t expected = length == 0 ? 0 : strtoull(last_digits, nullptr, 16);
  FUZZ_CHECK(value == expected, "\"%s\" gave %llx", c_text, static_cast<unsigned long long>(value));
}

void CheckExtCsd(const std::vector<uint8_t>& ext_csd) {
  const bool supported = (ext_csd[493] & 1) != 0;
  FUZZ_CHECK(is_emmc50_or_later(ext_csd.data()) == (ext_csd[192] >= 7), "revision %d", ext_csd[192]);
  FUZZ_CHECK(ffu_supported(ext_csd.data()) == supported, "supported modes %d", ext_csd[493]);
  uint64_t version = 0;
  memcpy(&version, ext_csd.data() + 254, sizeof version);  // little-endian, as on the phone
  FUZZ_CHECK(current_fw_revision(ext_csd.data()) == (supported ? version : 0), "firmware version");
}

// Bit `bit` (127 = most significant) of the CID as the driver hands it over:
// four native 32-bit words, word 0 holding bits 127..96.
unsigned CidBit(const std::vector<uint8_t>& cid, int bit) {
  uint32_t word = 0;
  memcpy(&word, cid.data() + 4 * (3 - bit / 32), sizeof word);
  return (word >> (bit % 32)) & 1u;
}

unsigned CidField(const std::vector<uint8_t>& cid, int high, int low) {
  unsigned value = 0;
  for (int bit = high; bit >= low; --bit) value = value << 1 | CidBit(cid, bit);
  return value;
}

void CheckCid(const std::vector<uint8_t>& cid) {
  FUZZ_CHECK(cid_manufacturer_id(cid.data()) == CidField(cid, 127, 120), "MID");
  FUZZ_CHECK(cid_product_revision(cid.data()) == CidField(cid, 55, 48), "PRV");
  uint8_t pnm[kPnmLength];
  cid_product_name_bytes(cid.data(), pnm);
  for (int i = 0; i < kPnmLength; ++i)
    FUZZ_CHECK(pnm[i] == CidField(cid, 103 - 8 * i, 96 - 8 * i), "PNM character %d", i);
  // Exactly the buffer's size: AddressSanitizer sees a longer name.
  auto* name = static_cast<char*>(malloc(kProductNameBytes));
  memset(name, 'x', kProductNameBytes);
  format_product_name(cid.data(), name);
  // The six characters as they are (a NUL among them ends the text early),
  // then nothing but NULs.
  for (size_t i = 0; i < kProductNameBytes; ++i)
    FUZZ_CHECK(name[i] == (i < kPnmLength ? static_cast<char>(pnm[i]) : '\0'), "name byte %zu", i);
  free(name);
}

void CheckImageSize(long long size) {
  const bool sendable = size >= 1 && size <= MMC_IOC_MAX_BYTES && size % 512 == 0;
  FUZZ_CHECK((classify_image_size(size) == ImageSize::kSendable) == sendable, "image of %lld bytes", size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  CheckImageSize(input.ConsumeIntegral<long long>());
  CheckImageSize(input.ConsumeIntegralInRange<long long>(-1024, MMC_IOC_MAX_BYTES + 1024));
  CheckImageSize(MMC_IOC_MAX_BYTES + input.ConsumeIntegralInRange(-4, 4) * 512LL + input.ConsumeIntegralInRange(-1, 1));
  CheckHex(input.ConsumeRandomLengthString(40));
  std::vector<uint8_t> cid = input.ConsumeBytes<uint8_t>(kCidBytes);
  cid.resize(kCidBytes);
  CheckCid(cid);
  std::vector<uint8_t> ext_csd = input.ConsumeRemainingBytes<uint8_t>();
  ext_csd.resize(kExtCsdBytes);
  CheckExtCsd(ext_csd);
  return 0;
}
