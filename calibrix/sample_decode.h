#pragma once
// Decoding of driver answers, free of any device.
#include <stdint.h>

// Parses a text sample, three hexadecimal numbers ("%x %x %x"), into
// two's-complement words. Returns how many numbers were converted (3 on
// success); `words` is written only when all three were found.
int parse_text_sample(const char* text, int32_t words[3]);

// PROX_READ_STATE_OFFSET word: the state shown to the operator (high half,
// 1 shown as 5) and the proximity offset (low half).
uint32_t prox_state_shown(uint32_t word);
uint32_t prox_offset_of(uint32_t word);

// SAR_READ word: the stage-0 value is the low half, negative above 0xF000
// (the half minus 65536); the stage-1 value is the high half, signed.
int32_t sar_stage0(uint32_t word);
int32_t sar_stage1(uint32_t word);
