#include "sample_decode.h"

#include <stdio.h>

int parse_text_sample(const char* text, int32_t words[3]) {
  unsigned int parsed[3] = {0, 0, 0};
  int converted = sscanf(text, "%x %x %x", &parsed[0], &parsed[1], &parsed[2]);
  if (converted < 3) return converted < 0 ? 0 : converted;
  for (int i = 0; i < 3; ++i) words[i] = static_cast<int32_t>(parsed[i]);
  return 3;
}

// Deliberate: the state value 1 is shown as 5; stations read 5.
uint32_t prox_state_shown(uint32_t word) {
  uint32_t state = word >> 16;
  return state == 1 ? 5 : state;
}

uint32_t prox_offset_of(uint32_t word) { return word & 0xffffu; }

// Deliberate: only a low half above 0xf000 counts as negative, so 0xf000
// itself reads 61440 and 0xf001 reads -4095; the stage-1 half below is a
// plain signed 16-bit number. Stations compare the numbers as shown.
int32_t sar_stage0(uint32_t word) {
  int32_t low = static_cast<int32_t>(word & 0xffffu);
  return low > 0xf000 ? low - 65536 : low;
}

int32_t sar_stage1(uint32_t word) { return static_cast<int16_t>(word >> 16); }
