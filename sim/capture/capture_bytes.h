#pragma once
// A captured payload's bytes read as the drivers' words and text.
#include <stdint.h>
#include <string.h>

#include <string>

namespace sim {

// The `index`th 32-bit word of `bytes`; 0 past their end.
inline int32_t WordAt(const std::string& bytes, size_t index) {
  int32_t word = 0;
  if (bytes.size() >= (index + 1) * 4) memcpy(&word, bytes.data() + index * 4, sizeof word);
  return word;
}

// The text up to the first NUL byte.
inline std::string Text(const std::string& bytes) { return bytes.substr(0, bytes.find('\0')); }

}  // namespace sim
