/*
 * Converts a string of hex digits to a 64-bit value one digit at a time. The result is stored only
 * after every character has passed, so a refused text leaves the caller's value untouched.
 */
#include "hex_value.h"

namespace {

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

bool parse_hex(const char* text, uint64_t* value) {
  uint64_t result = 0;
  for (const char* c = text; *c != '\0'; ++c) {
    int digit = hex_digit(*c);
    if (digit < 0) return false;
    result = (result << 4) + static_cast<uint64_t>(digit);
  }
  *value = result;
  return true;
}
