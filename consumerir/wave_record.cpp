/*
 * Derives per-carrier bit timing from the reference clock, turns a pattern into per-entry bit
 * counts with 32-bit totals, and ORs those counts into a word array as a bit stream.
 * ComputeTiming's result feeds TimingUsable, ConvertPattern and PackEntry. ConvertPattern's totals
 * size the record through WaveWordCount and give its last word through LengthWord. Callers keep
 * one BitCursor across the PackEntry calls and flip the level between them. Bits are only ever
 * set, so the words must start zeroed.
 */
#include "wave_record.h"

#include <algorithm>
#include <limits>

namespace {

// Totals are held in int64 and compared with this, so a crossing is seen before the narrowing cast
// to int32_t.
constexpr int64_t kInt32Max = std::numeric_limits<int32_t>::max();
// Share of a carrier period given to on-bits on the carrier solution.
constexpr double kDutyShare = 0.33;
constexpr int kWordBits = 32;

// Widened to int64 so that int_ptr x 32 cannot overflow int.
int64_t Position(const BitCursor& cursor) {
  return static_cast<int64_t>(cursor.int_ptr) * kWordBits + cursor.bit_ptr;
}

void MoveTo(BitCursor& cursor, int64_t position) {
  cursor.int_ptr = static_cast<int>(position / kWordBits);
  cursor.bit_ptr = static_cast<int>(position % kWordBits);
}

// Sets the bits [first, first + count) of the stream.
void SetRun(uint32_t* words, int64_t first, int64_t count) {
  // Each pass fills from first to the end of its word or until count runs out: a run of 64 from
  // bit 34 sets bits 2-31 of word 1, all of word 2, then bits 0-1 of word 3.
  while (count > 0) {
    int64_t word = first / kWordBits;
    int shift = static_cast<int>(first % kWordBits);
    int64_t take = std::min<int64_t>(count, kWordBits - shift);
    // A full 32-bit take is special-cased because shifting 1u by 32 is undefined.
    uint32_t mask = take == kWordBits ? ~0u : ((1u << take) - 1u) << shift;
    words[word] |= mask;
    first += take;
    count -= take;
  }
}

}  // namespace

bool CarrierInRange(int carrier_freq) {
  return carrier_freq >= 1 && carrier_freq <= kMaxCarrierFreq;
}

CarrierTiming ComputeTiming(int carrier_freq) {
  CarrierTiming timing;
  // Above kMaxCarrierFreq this rounds to 0 and the next line would divide by it, hence the
  // CarrierInRange precondition.
  timing.period = static_cast<int>(Nearest(kReferenceClock / (3 * carrier_freq)));
  timing.cycle = kReferenceClock / carrier_freq / timing.period;
  timing.whole_cycle = static_cast<int>(Nearest(timing.cycle));
  timing.frac = timing.period * kMicrosecondsPerTick;
  timing.duty_cycle = static_cast<int>(Nearest(timing.cycle * kDutyShare));
  return timing;
}

bool TimingUsable(const CarrierTiming& timing, bool carrier_bits) {
  return timing.whole_cycle >= 1 && (!carrier_bits || timing.duty_cycle >= 1);
}

ConversionResult ConvertPattern(const int* pattern, int pattern_len, int mode,
                                const CarrierTiming& timing, int* temp) {
  ConversionResult result;
  // One whole carrier period in microseconds; mode 0 counts how many of these each entry spans.
  const double divisor = timing.frac * timing.whole_cycle;
  int64_t sum = 0;
  int64_t bits = 0;
  for (int i = 0; i < pattern_len; ++i) {
    if (pattern[i] < 0) {
      result.status = ConversionStatus::kNegativeEntry;
      result.bad_index = i;
      return result;
    }
    int64_t count = mode == 0
                        ? timing.whole_cycle * Nearest(static_cast<double>(pattern[i]) / divisor)
                        : pattern[i];
    sum += pattern[i];
    bits += count;
    // Checked after every entry, so temp is filled only below i and bad_index names the entry
    // whose running total crossed.
    if (sum > kInt32Max || bits > kInt32Max) {
      result.status = ConversionStatus::kTooLong;
      result.bad_index = i;
      return result;
    }
    temp[i] = static_cast<int>(count);
  }
  // Checked once after the loop, so this failure leaves bad_index at -1 and the totals at 0.
  int64_t dur = Nearest(timing.frac * static_cast<double>(bits));
  if (dur > kInt32Max) {
    result.status = ConversionStatus::kTooLong;
    return result;
  }
  result.totals = {static_cast<int32_t>(sum), static_cast<int32_t>(bits),
                   static_cast<int32_t>(dur)};
  return result;
}

size_t WaveWordCount(int32_t bits) {
  return static_cast<size_t>((static_cast<int64_t>(bits) + kWordBits - 1) / kWordBits) + 1;
}

void PackEntry(uint32_t* words, BitCursor& cursor, int count, bool on, bool carrier_bits,
               const CarrierTiming& timing) {
  // Zero and negative counts leave the cursor where it is; the caller's level flip still happens.
  if (count < 1) return;
  int64_t start = Position(cursor);
  if (on && !carrier_bits) {
    SetRun(words, start, count);
  } else if (on && timing.whole_cycle > 0) {
    int64_t high = std::min(timing.duty_cycle, timing.whole_cycle);
    for (int64_t group = 0; group < count; group += timing.whole_cycle)
      SetRun(words, start + group, std::min<int64_t>(high, count - group));
  }
  MoveTo(cursor, start + count);
}

int32_t LengthWord(const PatternTotals& totals) { return std::max(totals.sum, totals.dur); }
