#include "calibration_values.h"

#include <stdlib.h>

uint16_t prox_5cm_threshold(uint16_t offset_ct, uint16_t offset_3cm) {
  int difference = static_cast<int>(offset_3cm) - static_cast<int>(offset_ct);
  float threshold = kProx5cmFactor * static_cast<float>(difference) + static_cast<float>(offset_ct);
  // |threshold| stays below 2^17, so the truncation is always defined.
  return static_cast<uint16_t>(static_cast<uint32_t>(static_cast<int32_t>(threshold)) & 0xffffu);
}

uint16_t prox_delta(uint16_t offset_ct, uint16_t offset_3cm) {
  return static_cast<uint16_t>((offset_3cm - offset_ct) & 0xffff);
}

bool parse_ct_text(const char* text, uint16_t* value) {
  char* end = nullptr;
  long number = strtol(text, &end, 10);
  if (end == text) return false;
  // Text beyond the range of long saturates first, as in a 16-bit scan.
  *value = static_cast<uint16_t>(static_cast<unsigned long>(number) & 0xffffu);
  return true;
}

uint32_t light_factor(uint16_t raw_data_avg) {
  return raw_data_avg == 0 ? 0u : 200000u / raw_data_avg;
}
