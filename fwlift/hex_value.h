#pragma once
#include <cstdint>

// Parses hex digits without a leading "0x" into `value`; more than sixteen
// digits wrap. An empty text gives 0. False on any other character.
bool parse_hex(const char* text, uint64_t* value);
