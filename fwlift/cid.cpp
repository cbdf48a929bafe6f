/*
 * Reads the manufacturer id, the six product-name bytes and the product revision out of a CID
 * buffer laid out as four little-endian 32-bit words, and formats the name as text.
 */
#include "cid.h"

#include <stdio.h>
#include <string.h>

#include "fwlift_texts.h"

namespace {

// Buffer bytes of MID (bits 127..120), PNM (103..56) and PRV (55..48).
constexpr int kMidByte = 3;
// Register order: word 0's low byte (bits 103..96), then word 1's bytes 7 down to 4 (bits 95..64),
// then byte 11, the top of word 2 (bits 63..56).
constexpr int kPnmBytes[kPnmLength] = {0, 7, 6, 5, 4, 11};
constexpr int kPrvByte = 10;

}  // namespace

uint8_t cid_manufacturer_id(const uint8_t* cid) { return cid[kMidByte]; }

void cid_product_name_bytes(const uint8_t* cid, uint8_t pnm[kPnmLength]) {
  for (int i = 0; i < kPnmLength; ++i) pnm[i] = cid[kPnmBytes[i]];
}

uint8_t cid_product_revision(const uint8_t* cid) { return cid[kPrvByte]; }

void format_product_name(const uint8_t* cid, char name[kProductNameBytes]) {
  uint8_t pnm[kPnmLength];
  cid_product_name_bytes(cid, pnm);
  memset(name, 0, kProductNameBytes);
  snprintf(name, kProductNameBytes, kProductNameFormat, pnm[0], pnm[1], pnm[2], pnm[3], pnm[4],
           pnm[5]);
}
