// stationkit: the value rules and record packing on their own, with any text
// as the value. Invariants: a "ctrl" list splits into pieces that join back
// into the list without its brackets; the text built from it has one
// character per item and nothing after; an accepted "ctrl" position and
// length stay inside the 101-byte custom reserved area; an accepted factory
// id is 0 to 255; IMEI digits and address texts pack into their bytes and
// come back unchanged, and any value packs into exactly its slot.
#include <fuzzer/FuzzedDataProvider.h>

#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "address_records.h"
#include "fuzz_check.h"
#include "product_info.h"
#include "value_checks.h"

using namespace stationkit;

namespace {

std::string WithoutBrackets(std::string text) {
  text.erase(text.find('['), 1);
  text.erase(text.find(']'), 1);
  return text;
}

void CheckCtrlList(const std::string& list) {
  std::vector<std::string> pieces;
  const bool split = SplitString(list, pieces, ",");
  const bool brackets = list.find('[') != std::string::npos && list.find(']') != std::string::npos;
  FUZZ_CHECK(split == brackets, "\"%s\" split %d", list.c_str(), split);
  if (!split) {
    FUZZ_CHECK(pieces.empty(), "a refused list left pieces");
    return;
  }
  std::string joined;
  for (size_t i = 0; i < pieces.size(); ++i) joined += (i == 0 ? "" : ",") + pieces[i];
  const std::string bare = WithoutBrackets(list);
  FUZZ_CHECK(joined == bare || joined + "," == bare, "\"%s\" joined back as \"%s\"", bare.c_str(), joined.c_str());

  const uint32_t items = CtrlItemCount(pieces);
  if (items > kCtrlMaxItems) return;  // refused with the size message
  auto* text = static_cast<char*>(malloc(kLongValueBytes));  // exactly the value buffer
  BuildCtrlText(pieces, text);
  for (uint32_t i = 0; i < items; ++i)
    FUZZ_CHECK(text[i] == (pieces[i + 2].empty() ? '\0' : pieces[i + 2][0]), "item %u", i);
  for (size_t i = items; i < kLongValueBytes; ++i) FUZZ_CHECK(text[i] == '\0', "byte %zu after the items", i);
  const size_t length = strlen(text);
  const int position = DecimalToInt(pieces[1].c_str());  // two pieces at least, or items would wrap
  if (CtrlPositionAccepted(position, length))
    FUZZ_CHECK(position >= 0 && position + static_cast<long long>(length) <= kReservedBytes,
               "position %d with %zu characters leaves the reserved area", position, length);
  free(text);
}

void CheckDecimal(const std::string& text) {
  errno = 0;
  const long long wide = strtoll(text.c_str(), nullptr, 10);
  const int value = DecimalToInt(text.c_str());
  if (errno == 0 && wide >= INT_MIN && wide <= INT_MAX) FUZZ_CHECK(value == wide, "\"%s\" gave %d", text.c_str(), value);
  else FUZZ_CHECK(value == (wide < 0 ? INT_MIN : INT_MAX), "\"%s\" does not saturate", text.c_str());
  if (FactoryIdFits(text.c_str()) && FactoryIdAccepted(text.c_str()))
    FUZZ_CHECK(value >= 0 && value <= 255, "factory id \"%s\" accepted as %d", text.c_str(), value);
}

// Values come from a command line: text up to its first NUL.
void CheckImei(const std::string& bytes) {
  const std::string value = bytes.c_str();
  auto* slot = static_cast<uint8_t*>(malloc(kImeiPackedBytes));  // exactly the slot
  PackImei(value.c_str(), slot);
  char digits[kImeiDigits + 1];
  FormatImei(slot, digits);
  FUZZ_CHECK(strlen(digits) == kImeiDigits, "%zu digits", strlen(digits));
  bool decimal = value.size() == kImeiDigits;
  for (size_t i = 0; decimal && i < kImeiDigits; ++i) decimal = isdigit(static_cast<unsigned char>(value[i])) != 0;
  if (decimal) FUZZ_CHECK(value == digits, "IMEI %s came back as %s", value.c_str(), digits);
  free(slot);
}

void CheckAddress(const std::string& bytes) {
  const std::string text = bytes.c_str();
  uint8_t address[kAddressBytes];
  ParseAddress(text.c_str(), address);
  char digits[2 * kAddressBytes + 1];
  FormatAddress(address, digits);
  FUZZ_CHECK(strlen(digits) == 2 * kAddressBytes, "address text of %zu characters", strlen(digits));
  bool hex = text.size() == 2 * kAddressBytes;
  for (size_t i = 0; hex && i < 2 * kAddressBytes; ++i) hex = isxdigit(static_cast<unsigned char>(text[i])) != 0;
  if (!hex) return;
  std::string lower = text;
  for (char& c : lower) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  FUZZ_CHECK(lower == digits, "address %s came back as %s", text.c_str(), digits);
}

// A well-formed list, "[tag,position,item,...]", with the position and the
// item count near the rules' edges: a fuzzer rarely spells such numbers out
// in text by itself.
std::string CtrlList(FuzzedDataProvider& input) {
  std::string list = "[t," + std::to_string(input.ConsumeIntegralInRange(-2, 110));
  for (int items = input.ConsumeIntegralInRange(0, 105); items > 0; --items) list += ",x";
  return list + "]";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  CheckDecimal(input.ConsumeRandomLengthString(24));
  CheckImei(input.ConsumeRandomLengthString(24));
  CheckAddress(input.ConsumeRandomLengthString(16));
  CheckCtrlList(input.ConsumeBool() ? CtrlList(input) : input.ConsumeRemainingBytesAsString());
  return 0;
}
