// calibrix: the texts it decodes, with any bytes in them: a text sample as a
// driver writes it ("%x %x %x") and the crosstalk file's number. Invariants:
// a sample converts 0 to 3 numbers and fills the words only with all three;
// words written as a driver writes them read back unchanged; a crosstalk
// text is a number exactly when it begins with one, and a number written as
// the crosstalk step writes it reads back as its low 16 bits; a refused text
// leaves the value alone.
#include <fuzzer/FuzzedDataProvider.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <string>

#include "calibration_values.h"
#include "fuzz_check.h"
#include "sample_decode.h"
#include "sensors/proximity_files.h"

namespace {

constexpr int32_t kUntouched = 0x5a5a5a5a;

void CheckSampleText(const std::string& text) {
  int32_t words[3] = {kUntouched, kUntouched, kUntouched};
  const int converted = parse_text_sample(text.c_str(), words);
  FUZZ_CHECK(converted >= 0 && converted <= 3, "%d numbers", converted);
  if (converted < 3)
    for (int32_t word : words) FUZZ_CHECK(word == kUntouched, "words filled from %d numbers", converted);
}

void CheckSampleRoundTrip(uint32_t x, uint32_t y, uint32_t z) {
  char text[128];
  snprintf(text, sizeof text, "%x %x %x", x, y, z);
  int32_t words[3] = {};
  FUZZ_CHECK(parse_text_sample(text, words) == 3, "\"%s\" not read whole", text);
  FUZZ_CHECK(static_cast<uint32_t>(words[0]) == x && static_cast<uint32_t>(words[1]) == y &&
                 static_cast<uint32_t>(words[2]) == z,
             "\"%s\" read back as %x %x %x", text, words[0], words[1], words[2]);
}

void CheckCrosstalkText(const std::string& text) {
  const char* c_text = text.c_str();
  size_t at = 0;
  while (isspace(static_cast<unsigned char>(c_text[at]))) ++at;
  if (c_text[at] == '+' || c_text[at] == '-') ++at;
  const bool number = isdigit(static_cast<unsigned char>(c_text[at])) != 0;
  uint16_t value = 0x5a5a;
  FUZZ_CHECK(parse_ct_text(c_text, &value) == number, "\"%s\" taken as a number: %d", c_text, !number);
  if (!number) FUZZ_CHECK(value == 0x5a5a, "a refused text set the value");
}

void CheckCrosstalkRoundTrip(int written) {
  char text[32];
  snprintf(text, sizeof text, calibration_file::kNumberFormat, written);
  uint16_t value = 0;
  FUZZ_CHECK(parse_ct_text(text, &value), "\"%s\" refused", text);
  FUZZ_CHECK(value == static_cast<uint16_t>(written), "%d read back as %u", written, value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  CheckSampleRoundTrip(input.ConsumeIntegral<uint32_t>(), input.ConsumeIntegral<uint32_t>(),
                       input.ConsumeIntegral<uint32_t>());
  CheckCrosstalkRoundTrip(input.ConsumeIntegral<int>());
  // A driver's text answer fills at most its 128-byte buffer.
  CheckSampleText(input.ConsumeRandomLengthString(127));
  CheckCrosstalkText(input.ConsumeRemainingBytesAsString());
  return 0;
}
