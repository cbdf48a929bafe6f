// Pure logic of the tool: hex values, EXT_CSD and CID fields, the tables,
// the revision decision and which image sizes may be sent.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "cid.h"
#include "ext_csd.h"
#include "fw_tables.h"
#include "hex_value.h"
#include "image_size.h"
#include "sw_check.h"

namespace {

// Covers the empty text, mixed case, a leading zero, sixteen digits, and seventeen digits that
// shift the top digit out.
TEST(FwliftHex, ParsesDigitsOfEitherCase) {
  struct Case {
    const char* text;
    uint64_t value;
  } cases[] = {
      {"", 0},
      {"0", 0},
      {"15", 0x15},
      {"aBcDeF", 0xabcdef},
      {"0123456789", 0x123456789},
      {"ffffffffffffffff", 0xffffffffffffffffULL},
      {"123456789abcdef01", 0x23456789abcdef01ULL},  // seventeen digits wrap
  };
  for (const Case& c : cases) {
    // The sentinel proves that the empty text's 0 is written by parse_hex and not left over from
    // before.
    uint64_t value = 0xdead;
    EXPECT_TRUE(parse_hex(c.text, &value)) << c.text;
    EXPECT_EQ(value, c.value) << c.text;
  }
}

TEST(FwliftHex, RefusesAnyOtherCharacterAndKeepsTheValue) {
  for (const char* text : {"0x15", "g", "12 ", "-1", "1.5", "+5"}) {
    // A refused text must leave 77 in place.
    uint64_t value = 77;
    EXPECT_FALSE(parse_hex(text, &value)) << text;
    EXPECT_EQ(value, 77u) << text;
  }
}

// The eight bytes from offset 254 read little-endian, so 05 04 03 02 01 00 00 80 gives
// 0x8000000102030405. While bit 0 of byte 493 is clear, the revision reads as 0.
TEST(FwliftExtCsd, CurrentRevisionIsLittleEndianFirmwareVersionWhenFfuIsSupported) {
  uint8_t ext_csd[512] = {};
  const uint8_t version[8] = {0x05, 0x04, 0x03, 0x02, 0x01, 0x00, 0x00, 0x80};
  memcpy(ext_csd + 254, version, sizeof version);
  ext_csd[192] = 8;
  EXPECT_EQ(current_fw_revision(ext_csd), 0u) << "FFU not supported";
  ext_csd[493] = 0x01;
  EXPECT_EQ(current_fw_revision(ext_csd), 0x8000000102030405ULL);
  // 0xfe sets every bit except bit 0, so support hangs on bit 0 alone.
  ext_csd[493] = 0xfe;  // other mode bits do not count
  EXPECT_FALSE(ffu_supported(ext_csd));
}

// Byte 192 is the EXT_CSD revision; 6 is the last value below the limit and 7 the first accepted.
TEST(FwliftExtCsd, Emmc50StartsAtRevision7) {
  uint8_t ext_csd[512] = {};
  ext_csd[192] = 6;
  EXPECT_FALSE(is_emmc50_or_later(ext_csd));
  ext_csd[192] = 7;
  EXPECT_TRUE(is_emmc50_or_later(ext_csd));
}

// A CID as the misc driver hands it over: register words, each stored
// little-endian.
void store_cid(const uint32_t words[4], uint8_t cid[16]) {
  // Word w's byte b lands at cid[w * 4 + b], lowest byte first, so 0x15000133 is stored as 33 01
  // 00 15.
  for (int w = 0; w < 4; ++w) {
    for (int b = 0; b < 4; ++b) cid[w * 4 + b] = static_cast<uint8_t>(words[w] >> (8 * b));
  }
}

TEST(FwliftCid, FieldsFollowTheRegisterLayout) {
  // MID 0x15, CBX 0, OID 0x01, PNM "3H6CAB", PRV 0x27, PSN 0xa1b2c3d4, MDT 0x5f, CRC.
  const uint32_t words[4] = {0x15'00'01'33, 0x48'36'43'41, 0x42'27'a1'b2, 0xc3'd4'5f'01};
  uint8_t cid[16];
  store_cid(words, cid);
  EXPECT_EQ(cid_manufacturer_id(cid), 0x15);
  EXPECT_EQ(cid_product_revision(cid), 0x27);
  uint8_t pnm[kPnmLength];
  cid_product_name_bytes(cid, pnm);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(pnm), sizeof pnm), "3H6CAB");
  char name[kProductNameBytes];
  // Filling the buffer with 'x' proves that format_product_name itself ends the string after six
  // characters and zeroes byte 15.
  memset(name, 'x', sizeof name);
  format_product_name(cid, name);
  EXPECT_STREQ(name, "3H6CAB");
  EXPECT_EQ(name[15], '\0');
}

TEST(FwliftTables, ManufacturersByIdOnly) {
  struct Case {
    uint64_t id;
    const char* name;
  } cases[] = {{0x02, "SANDISK old"}, {0x11, "Toshiba"}, {0x13, "Micron"}, {0x15, "Samsung"},
               {0x45, "SANDISK"},     {0x70, "Kingston"}, {0x90, "Hynix"}};
  for (const Case& c : cases) {
    const Manufacturer* found = find_manufacturer(c.id);
    ASSERT_NE(found, nullptr) << c.id;
    EXPECT_STREQ(found->name, c.name);
  }
  // 0x115 and 0x100000015 miss because the whole 64-bit id is compared; keeping only the low byte
  // would make them match the 0x15 entry.
  for (uint64_t id : {0x00ULL, 0x12ULL, 0xffULL, 0x115ULL, 0x100000015ULL}) {
    EXPECT_EQ(find_manufacturer(id), nullptr) << id;
  }
}

TEST(FwliftTables, DefaultUpgradeNeedsTheExactProductName) {
  const DefaultUpgrade* h = find_default_upgrade("3H6CAB");
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->new_fw_revision, 8u);
  EXPECT_STREQ(h->image_path, "/vendor/bin/KM3H6001CA-B515_P08.bin");
  const DefaultUpgrade* v = find_default_upgrade("3V6CMB");
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->new_fw_revision, 3u);
  EXPECT_STREQ(v->image_path, "/vendor/bin/KM3V6001CM-B705_P03.bin");
  // Lower case, a missing character, a trailing space and an extra character all miss, so only an
  // exact match counts.
  for (const char* name : {"", "3h6cab", "3H6CA", "3H6CAB ", "3V6CMBX"}) {
    EXPECT_EQ(find_default_upgrade(name), nullptr) << '"' << name << '"';
  }
}

TEST(FwliftSwCheck, RevisionDecision) {
  struct Case {
    bool known;
    uint64_t old_rev, cur, new_rev;
    bool pass;
  } cases[] = {
      {true, 0, 5, 0, true},    // nothing required
      {true, 5, 5, 6, true},    // at the old revision, going up
      {true, 4, 5, 6, false},   // not at the old revision
      {true, 0, 5, 5, false},   // already new
      {true, 5, 5, 0, true},
      {true, 0, 0, 0, true},    // no FFU support: current 0
      {true, 1, 0, 0, false},
      {false, 0, 5, 6, false},  // unknown manufacturer never passes
      {true, 0, 0x100000005ULL, 5, true},  // compared in 64 bits
  };
  // Shows both 0 wildcards, a device that lacks FFU support reading as revision 0, and a new
  // revision equal to the current one failing.
  for (const Case& c : cases) {
    EXPECT_EQ(sw_check_passes(c.known, c.old_rev, c.cur, c.new_rev), c.pass)
        << c.known << " old " << c.old_rev << " cur " << c.cur << " new " << c.new_rev;
  }
}

// 524288 is the one-request buffer in this build. 524289 is also not a whole number of blocks, yet
// reads as too large, so the size limit is checked first.
TEST(FwliftImageSize, OnlyWholeBlocksThatFitOneRequest) {
  struct Case {
    long long size;
    ImageSize verdict;
  } cases[] = {
      {0, ImageSize::kEmpty},
      {512, ImageSize::kSendable},
      {262144, ImageSize::kSendable},
      {524288, ImageSize::kSendable},
      {1, ImageSize::kNotWholeBlocks},
      {1000, ImageSize::kNotWholeBlocks},
      {524287, ImageSize::kNotWholeBlocks},
      {524289, ImageSize::kTooLarge},
      {524800, ImageSize::kTooLarge},
      {600000, ImageSize::kTooLarge},
      {4294967296LL + 512, ImageSize::kTooLarge},  // would wrap to 512 in 32 bits
  };
  for (const Case& c : cases) EXPECT_EQ(classify_image_size(c.size), c.verdict) << c.size;
}

}  // namespace
