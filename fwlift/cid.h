#pragma once
// The CID as the SD/MMC misc driver hands it over: four 32-bit words in
// native (little-endian) order, word 0 holding register bits 127..96.
#include <cstddef>
#include <cstdint>

inline constexpr int kPnmLength = 6;
inline constexpr size_t kProductNameBytes = 16;

uint8_t cid_manufacturer_id(const uint8_t* cid);
// The six product-name characters, in register order.
void cid_product_name_bytes(const uint8_t* cid, uint8_t pnm[kPnmLength]);
uint8_t cid_product_revision(const uint8_t* cid);
// The product name as text, in a zeroed buffer of kProductNameBytes.
void format_product_name(const uint8_t* cid, char name[kProductNameBytes]);
