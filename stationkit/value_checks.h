#pragma once
// Checks made on a command's value before anything is touched, and the
// "ctrl" list syntax.
#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

// Removes the first '[' and then the first ']' of `text` and appends the
// pieces between the `delimiter`s to `pieces`; a trailing empty piece is
// dropped. Returns false, appending nothing, when either bracket is missing.
bool SplitString(std::string text, std::vector<std::string>& pieces, const std::string& delimiter);

namespace stationkit {

// Value buffers: most values, and the longer ones ("ctrl", addresses, MEID).
inline constexpr size_t kValueBytes = 30;
inline constexpr size_t kLongValueBytes = 102;

// Decimal text to int as atoi reads it (leading blanks, a sign, digits up to
// the first non-digit, no digits gives 0), saturating instead of overflowing.
int DecimalToInt(const char* text);

bool LengthAccepted(const char* value, size_t min_length, size_t max_length);
// The value must fit the value buffer; false for a longer text.
bool FactoryIdFits(const char* value);
// 0 to 255 after DecimalToInt; negative numbers are refused.
bool FactoryIdAccepted(const char* value);

inline constexpr uint32_t kCtrlMaxItems = 101;

// Number of characters a split "ctrl" list carries: pieces minus the tag and
// the position, computed unsigned (fewer than two pieces wrap around).
uint32_t CtrlItemCount(const std::vector<std::string>& pieces);
// The characters to write: the first character of each piece from the
// third on (an empty piece gives a NUL). `text` holds kLongValueBytes and is
// zero-filled first; the item count must be at most kCtrlMaxItems.
void BuildCtrlText(const std::vector<std::string>& pieces, char* text);
// Position rules of the custom reserved area: 0 takes the whole area, 1 to
// 49 and 51 to 100 stay within their half, 50 and negatives are refused.
bool CtrlPositionAccepted(int position, size_t length);

}  // namespace stationkit
