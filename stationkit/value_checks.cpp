#include "value_checks.h"

#include <limits.h>
#include <stdlib.h>
#include <string.h>

bool SplitString(std::string text, std::vector<std::string>& pieces, const std::string& delimiter) {
  size_t open = text.find('[');
  if (open == std::string::npos) return false;
  text.erase(open, 1);
  size_t close = text.find(']');
  if (close == std::string::npos) return false;
  text.erase(close, 1);

  size_t start = 0;
  for (size_t found = text.find(delimiter, start); found != std::string::npos;
       found = text.find(delimiter, start)) {
    pieces.push_back(text.substr(start, found - start));
    start = found + delimiter.size();
  }
  if (start < text.size()) pieces.push_back(text.substr(start));
  return true;
}

namespace stationkit {

int DecimalToInt(const char* text) {
  long value = strtol(text, nullptr, 10);
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

bool LengthAccepted(const char* value, size_t min_length, size_t max_length) {
  size_t length = strlen(value);
  return length >= min_length && length <= max_length;
}

bool FactoryIdFits(const char* value) { return strnlen(value, kValueBytes) < kValueBytes; }

// Deliberate: a decimal scan that stops at the first non-digit, so "abc" is
// accepted and stores 0, and a value taken as unsigned refuses -1.
bool FactoryIdAccepted(const char* value) {
  return static_cast<uint32_t>(DecimalToInt(value)) < 256;
}

// Deliberate: unsigned, so fewer than two pieces give a huge count, which the
// size message then shows as -1 or -2.
uint32_t CtrlItemCount(const std::vector<std::string>& pieces) {
  return static_cast<uint32_t>(pieces.size()) - 2u;
}

void BuildCtrlText(const std::vector<std::string>& pieces, char* text) {
  memset(text, 0, kLongValueBytes);
  for (size_t i = 2; i < pieces.size() && i - 2 < kLongValueBytes - 1; ++i)
    text[i - 2] = pieces[i].empty() ? '\0' : pieces[i][0];
}

// Deliberate: position 50 is refused and the two halves (1 to 49, 51 to 100)
// keep their writes inside themselves; only position 0 writes across.
bool CtrlPositionAccepted(int position, size_t length) {
  long long room;
  if (position == 0) room = static_cast<long long>(kCtrlMaxItems);
  else if (position < 0 || position == 50) return false;
  else if (position < 50) room = 50 - position;
  else room = 101LL - position;
  return static_cast<long long>(length) <= room;
}

}  // namespace stationkit
