// consumerir: a carrier, a solution, a mode and a pattern, as the framework
// and the driver hand them over, turned into the driver's stream words.
// Invariants: the timing of every accepted carrier is sane; the carrier
// solution is refused exactly above 17160000 Hz; a conversion refuses only
// what it names and otherwise adds up; the packed words equal a bit-by-bit
// model of the stream, the cursor stands after the last bit, and a stream
// with an on entry is never all zeros.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <vector>

#include "fuzz_check.h"
#include "wave_record.h"

namespace {

// The highest carrier whose duty cycle, nearest(cycle x 0.33), keeps an
// on-bit on the carrier solution.
constexpr int kCarrierSolutionMax = 17160000;
// Streams longer than this are converted but not packed: the model would
// only repeat the same work more slowly.
constexpr int32_t kMaxPackedBits = 1 << 16;

std::vector<uint32_t> ModelStream(const std::vector<int>& counts, bool carrier_bits, const CarrierTiming& t) {
  std::vector<uint32_t> words;
  int64_t k = 0;
  bool on = true;
  for (int c : counts) {
    for (int m = 0; m < c; ++m, ++k) {
      if (static_cast<size_t>(k / 32) >= words.size()) words.push_back(0);
      if (on && (!carrier_bits || m % t.whole_cycle < t.duty_cycle)) words[static_cast<size_t>(k / 32)] |= 1u << (k % 32);
    }
    on = !on;
  }
  return words;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  const int carrier = input.ConsumeIntegral<int>();
  const bool carrier_bits = input.ConsumeBool();
  const int mode = input.ConsumeBool() ? 0 : input.ConsumeIntegral<int>();
  std::vector<int> pattern;
  while (input.remaining_bytes() > 0 && pattern.size() < 4096) {
    // Mostly small durations, so that packing is reached; sometimes any int.
    pattern.push_back(input.ConsumeBool() ? input.ConsumeIntegralInRange<int>(0, 2000) : input.ConsumeIntegral<int>());
  }

  if (!CarrierInRange(carrier)) {
    FUZZ_CHECK(carrier < 1 || carrier > kMaxCarrierFreq, "carrier %d refused", carrier);
    return 0;
  }
  const CarrierTiming t = ComputeTiming(carrier);
  FUZZ_CHECK(t.period >= 1 && t.whole_cycle >= 2 && t.whole_cycle <= 4 && t.frac > 0,
             "carrier %d: period %d, whole_cycle %d, frac %f", carrier, t.period, t.whole_cycle, t.frac);
  const bool usable = TimingUsable(t, carrier_bits);
  FUZZ_CHECK(usable == (!carrier_bits || carrier <= kCarrierSolutionMax), "carrier %d, carrier solution %d: usable %d",
             carrier, carrier_bits, usable);
  if (!usable) return 0;  // the module refuses it before the driver is given anything

  std::vector<int> temp(pattern.size(), -7);
  const int count = static_cast<int>(pattern.size());
  const ConversionResult r = ConvertPattern(pattern.data(), count, mode, t, temp.data());
  if (r.status == ConversionStatus::kNegativeEntry) {
    FUZZ_CHECK(r.bad_index >= 0 && r.bad_index < count && pattern[static_cast<size_t>(r.bad_index)] < 0,
               "refused entry %d is not negative", r.bad_index);
    for (int i = 0; i < r.bad_index; ++i) FUZZ_CHECK(pattern[static_cast<size_t>(i)] >= 0, "an earlier entry %d is negative", i);
    return 0;
  }
  int64_t sum = 0;
  int64_t bits = 0;
  for (int i = 0; i < count && r.status == ConversionStatus::kOk; ++i) {
    const int c = temp[static_cast<size_t>(i)];
    FUZZ_CHECK(pattern[static_cast<size_t>(i)] >= 0 && c >= 0, "entry %d: %d became %d", i, pattern[static_cast<size_t>(i)], c);
    if (mode == 0) FUZZ_CHECK(c % t.whole_cycle == 0, "entry %d: %d bits are not whole carrier periods", i, c);
    else FUZZ_CHECK(c == pattern[static_cast<size_t>(i)], "entry %d: %d is not taken as a bit count", i, c);
    sum += pattern[static_cast<size_t>(i)];
    bits += c;
  }
  if (r.status == ConversionStatus::kTooLong) return 0;
  FUZZ_CHECK(r.totals.sum == sum && r.totals.bits == bits, "totals %d %d, entries add up to %lld %lld", r.totals.sum,
             r.totals.bits, static_cast<long long>(sum), static_cast<long long>(bits));
  FUZZ_CHECK(LengthWord(r.totals) >= r.totals.sum && LengthWord(r.totals) >= r.totals.dur, "length word");
  if (r.totals.bits > kMaxPackedBits) return 0;

  // Packed into a buffer of exactly the counted words: AddressSanitizer sees
  // any write past it.
  const size_t words = WaveWordCount(r.totals.bits);
  std::vector<uint32_t> wave(words, 0);
  BitCursor cursor;
  bool on = true;
  bool on_bits = false;
  for (int c : temp) {
    PackEntry(wave.data(), cursor, c, on, carrier_bits, t);
    on_bits = on_bits || (on && c > 0);
    on = !on;
  }
  FUZZ_CHECK(static_cast<int64_t>(cursor.int_ptr) * 32 + cursor.bit_ptr == r.totals.bits, "cursor %d:%d after %d bits",
             cursor.int_ptr, cursor.bit_ptr, r.totals.bits);
  FUZZ_CHECK(wave.back() == 0, "the length word was written by the packer");
  std::vector<uint32_t> stream(wave.begin(), wave.end() - 1);
  FUZZ_CHECK(stream == ModelStream(temp, carrier_bits, t), "carrier %d, solution %d: words differ from the model",
             carrier, carrier_bits);
  bool any_set = false;
  for (uint32_t word : stream) any_set = any_set || word != 0;
  FUZZ_CHECK(any_set == on_bits, "carrier %d, solution %d: an on entry sent no on-bit", carrier, carrier_bits);
  return 0;
}
