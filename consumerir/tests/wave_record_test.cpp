// Pure logic of a transmission: timing, conversion, packing, record size.
#include "wave_record.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace {

// Largest value a 32-bit total may take; the sum-overflow case adds 1 to it and WaveWordCount is
// checked at it.
constexpr int32_t kInt32Max = std::numeric_limits<int32_t>::max();

TEST(ConsumerirTiming, DerivedValuesOfTheTableCarriers) {
  // period is Nearest(26e6 / (3 x carrier)), cycle is 26e6 / carrier / period, and frac is period
  // / 26 us: at 38000 Hz that gives 228 ticks, 3.000923 bits and 8.769231 us.
  struct Row {
    int carrier;
    int period;
    double cycle;
    int whole_cycle;
    double frac;
    double frac_times_whole;
    int duty_cycle;
  };
  const Row rows[] = {
      {30000, 289, 2.998847, 3, 11.115385, 33.346154, 1},
      {33000, 263, 2.995737, 3, 10.115385, 30.346154, 1},
      {36000, 241, 2.996773, 3, 9.269231, 27.807692, 1},
      {38000, 228, 3.000923, 3, 8.769231, 26.307692, 1},
      {40000, 217, 2.995392, 3, 8.346154, 25.038462, 1},
      {56000, 155, 2.995392, 3, 5.961538, 17.884615, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.carrier);
    ASSERT_TRUE(CarrierInRange(row.carrier));
    CarrierTiming t = ComputeTiming(row.carrier);
    EXPECT_EQ(t.period, row.period);
    // Doubles are compared within 5e-7, half a unit of the sixth decimal given in the table.
    EXPECT_NEAR(t.cycle, row.cycle, 5e-7);
    EXPECT_EQ(t.whole_cycle, row.whole_cycle);
    EXPECT_NEAR(t.frac, row.frac, 5e-7);
    // frac x whole_cycle is one whole carrier period in microseconds, the divisor mode 0 uses.
    EXPECT_NEAR(t.frac * t.whole_cycle, row.frac_times_whole, 5e-7);
    EXPECT_EQ(t.duty_cycle, row.duty_cycle);
  }
}

TEST(ConsumerirTiming, CarrierRangeEndsWhereTheBitPeriodRoundsToZero) {
  EXPECT_FALSE(CarrierInRange(0));
  EXPECT_FALSE(CarrierInRange(-38000));
  EXPECT_FALSE(CarrierInRange(std::numeric_limits<int>::min()));
  EXPECT_TRUE(CarrierInRange(1));
  EXPECT_TRUE(CarrierInRange(45000));
  EXPECT_TRUE(CarrierInRange(kMaxCarrierFreq));
  EXPECT_FALSE(CarrierInRange(kMaxCarrierFreq + 1));
  EXPECT_FALSE(CarrierInRange(std::numeric_limits<int>::max()));

  // At kMaxCarrierFreq, 26e6 / 51999999 is just above 0.5 and rounds to 1; one hertz more gives
  // just below 0.5, which rounds to 0.
  EXPECT_EQ(ComputeTiming(kMaxCarrierFreq).period, 1);
  EXPECT_EQ(Nearest(kReferenceClock / (3.0 * (kMaxCarrierFreq + 1))), 0);
  // The slowest carrier still gives sane, finite timing.
  CarrierTiming slow = ComputeTiming(1);
  // 26e6 / 3 is 8666666.67, rounded to 8666667 ticks; cycle is then just under 3.
  EXPECT_EQ(slow.period, 8666667);
  EXPECT_EQ(slow.whole_cycle, 3);
}

// The carrier solution needs an on-bit in every carrier period: its duty
// cycle, nearest(cycle x 0.33), reaches 0 above 17160000 Hz, where a stream
// would be all zeros. The envelope solution keeps the whole range.
TEST(ConsumerirTiming, CarrierSolutionNeedsAnOnBitPerPeriod) {
  // At 17160000 Hz period is 1, cycle is 26 / 17.16 = 1.515 and cycle x 0.33 lands on 0.5, which
  // rounds up to 1; one hertz more falls below 0.5 and rounds to 0.
  struct Case {
    int carrier;
    int duty_cycle;
    bool carrier_usable;
  } cases[] = {{1, 1, true},         {38000, 1, true},          {5777777, 1, true},
               {17160000, 1, true},  {17160001, 0, false},      {17250000, 0, false},
               {kMaxCarrierFreq, 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.carrier);
    CarrierTiming t = ComputeTiming(c.carrier);
    EXPECT_EQ(t.duty_cycle, c.duty_cycle);
    // whole_cycle stays at 2 even at the top of the range, where cycle is 1.5, so the envelope
    // solution is usable on every case.
    EXPECT_GE(t.whole_cycle, 2);
    EXPECT_TRUE(TimingUsable(t, false));
    EXPECT_EQ(TimingUsable(t, true), c.carrier_usable);
  }
  // A timing with no whole bit per carrier period is refused even on the envelope solution.
  EXPECT_FALSE(TimingUsable(CarrierTiming{.period = 1, .cycle = 0.4, .whole_cycle = 0}, false));
}

TEST(ConsumerirConversion, ModeZeroRoundsToWholeCarrierPeriods) {
  CarrierTiming t = ComputeTiming(38000);
  std::vector<int> pattern = {100, 50};
  std::vector<int> temp(pattern.size(), -1);
  // The divisor is 8.769231 x 3 = 26.31 us: 100 us spans 3.80 periods, rounded to 4 (12 bits); 50
  // us spans 1.90, rounded to 2 (6 bits).
  ConversionResult r = ConvertPattern(pattern.data(), 2, 0, t, temp.data());
  ASSERT_EQ(r.status, ConversionStatus::kOk);
  EXPECT_EQ(temp, (std::vector<int>{12, 6}));
  EXPECT_EQ(r.totals.sum, 150);
  EXPECT_EQ(r.totals.bits, 18);
  // 18 bits x 8.769231 us = 157.85, rounded to 158, which exceeds the 150 us sum and so becomes
  // the length word.
  EXPECT_EQ(r.totals.dur, 158);
  EXPECT_EQ(LengthWord(r.totals), 158);

  // Single durations at 38000 Hz and the bits they become.
  const std::pair<int, int> cases[] = {{0, 0},   {10, 0},  {13, 0},  {14, 3},
                                       {39, 3},  {40, 6},  {560, 63}};
  // 13 us is 0.494 of a period and rounds to none, 14 us is 0.532 and rounds to one period of 3
  // bits; 39 and 40 us bracket 1.5 periods.
  for (auto [micros, bits] : cases) {
    int out = -1;
    ConversionResult one = ConvertPattern(&micros, 1, 0, t, &out);
    ASSERT_EQ(one.status, ConversionStatus::kOk);
    EXPECT_EQ(out, bits) << micros << " us";
  }
}

TEST(ConsumerirConversion, OtherModesTakeEntriesAsBitCounts) {
  CarrierTiming t = ComputeTiming(38000);
  std::vector<int> pattern = {5, 0, 40, 7};
  std::vector<int> temp(pattern.size(), -1);
  // Modes 1 and 7 stand for any nonzero mode.
  for (int mode : {1, 7}) {
    ConversionResult r = ConvertPattern(pattern.data(), 4, mode, t, temp.data());
    ASSERT_EQ(r.status, ConversionStatus::kOk);
    EXPECT_EQ(temp, pattern);
    EXPECT_EQ(r.totals.sum, 52);
    EXPECT_EQ(r.totals.bits, 52);
    EXPECT_EQ(r.totals.dur, 456);  // 52 bits of 8.769 us
    EXPECT_EQ(LengthWord(r.totals), 456);
  }
}

TEST(ConsumerirConversion, EmptyPatternHasZeroTotals) {
  // With a length of 0 the loop never reads or writes, so both pointers may be null; the record is
  // then the length word alone.
  ConversionResult r = ConvertPattern(nullptr, 0, 0, ComputeTiming(38000), nullptr);
  ASSERT_EQ(r.status, ConversionStatus::kOk);
  EXPECT_EQ(r.totals.sum, 0);
  EXPECT_EQ(r.totals.bits, 0);
  EXPECT_EQ(r.totals.dur, 0);
  EXPECT_EQ(WaveWordCount(r.totals.bits), 1u);
}

TEST(ConsumerirConversion, RefusesNegativeEntriesAndTotalsBeyond32Bits) {
  struct Case {
    const char* what;
    int carrier;
    int mode;
    std::vector<int> pattern;
    ConversionStatus status;
    int bad_index;
  };
  // bad_index is the entry whose running total crossed 32 bits; the duration check runs after the
  // loop, so its case expects -1.
  const Case cases[] = {
      {"negative entry", 38000, 0, {100, 50, -1, 30}, ConversionStatus::kNegativeEntry, 2},
      {"negative count", 38000, 1, {-5}, ConversionStatus::kNegativeEntry, 0},
      {"sum overflows", 38000, 1, {kInt32Max, 1}, ConversionStatus::kTooLong, 1},
      // At the fastest carrier one microsecond is 26 bits.
      {"bits overflow", kMaxCarrierFreq, 0, {100000000}, ConversionStatus::kTooLong, 0},
      // At 1 Hz, entries just above half a carrier period round up to a
      // whole one: the converted duration outgrows the sum.
      {"duration overflows", 1, 0, std::vector<int>(2200, 500001), ConversionStatus::kTooLong,
       -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<int> temp(c.pattern.size(), 0);
    // In the 1 Hz case 500001 us over a period of 1000000.04 us is 0.500001, rounding to one
    // period of 3 bits: 2200 entries sum to 1100002200 us, but 6600 bits x 333333.35 us is about
    // 2.2e9.
    ConversionResult r = ConvertPattern(c.pattern.data(), static_cast<int>(c.pattern.size()),
                                        c.mode, ComputeTiming(c.carrier), temp.data());
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.bad_index, c.bad_index);
  }
}

TEST(ConsumerirRecord, WordCountIsStreamWordsPlusLengthWord) {
  // Bits are rounded up to whole words and one is added: 32 bits need 1 + 1, 33 need 2 + 1,
  // kInt32Max needs 67108864 + 1.
  const std::pair<int32_t, size_t> cases[] = {
      {0, 1}, {1, 2}, {18, 2}, {32, 2}, {33, 3}, {64, 3}, {kInt32Max, 67108865}};
  for (auto [bits, words] : cases) EXPECT_EQ(WaveWordCount(bits), words) << bits;
}

TEST(ConsumerirRecord, LengthWordIsTheLargerOfSumAndDuration) {
  // The initializers are {sum, bits, dur}.
  EXPECT_EQ(LengthWord({150, 18, 158}), 158);
  EXPECT_EQ(LengthWord({160, 18, 158}), 160);
  EXPECT_EQ(LengthWord({0, 0, 0}), 0);
}

// Packs whole patterns, alternating the level from on.
std::vector<uint32_t> Pack(const std::vector<int>& counts, bool carrier_bits,
                           const CarrierTiming& timing, BitCursor* cursor_out = nullptr) {
  // Only positive counts size the buffer, as PackEntry writes nothing for the others; the last
  // word, where the length word goes, stays 0.
  int64_t bits = 0;
  for (int c : counts) bits += c > 0 ? c : 0;
  std::vector<uint32_t> words(WaveWordCount(static_cast<int32_t>(bits)), 0);
  BitCursor cursor;
  bool on = true;
  for (int c : counts) {
    PackEntry(words.data(), cursor, c, on, carrier_bits, timing);
    on = !on;
  }
  if (cursor_out) *cursor_out = cursor;
  return words;
}

TEST(ConsumerirPacking, ThirtyEightKilohertzExample) {
  CarrierTiming t = ComputeTiming(38000);
  BitCursor cursor;
  // 12 ones fill bits 0 to 11 and the 6 off bits only move the cursor to bit 18; with carrier bits
  // each group of 3 keeps its first bit, so bits 0, 3, 6 and 9 give 0x249.
  EXPECT_EQ(Pack({12, 6}, false, t, &cursor), (std::vector<uint32_t>{0xFFF, 0}));
  EXPECT_EQ(cursor.int_ptr, 0);
  EXPECT_EQ(cursor.bit_ptr, 18);
  EXPECT_EQ(Pack({12, 6}, true, t), (std::vector<uint32_t>{0x249, 0}));
}

TEST(ConsumerirPacking, LevelFlipsAfterEveryEntryAndGroupsRestartPerEntry) {
  CarrierTiming t = ComputeTiming(38000);  // whole_cycle 3, duty_cycle 1
  // An empty off entry keeps the next entry on.
  EXPECT_EQ(Pack({3, 0, 3}, false, t)[0], 0x3Fu);
  // 3 on, 3 off, 3 on: bits 0-2 and 6-8 give 0x1C7.
  EXPECT_EQ(Pack({3, 3, 3}, false, t)[0], 0x1C7u);
  // Negative counts write nothing but still flip the level.
  EXPECT_EQ(Pack({2, -4, 2}, false, t)[0], 0xFu);
  // Carrier groups count from the start of each on entry: bits 0, 3 | 7, 10.
  EXPECT_EQ(Pack({4, 3, 5}, true, t)[0], 0x489u);
}

TEST(ConsumerirPacking, RunsCrossWordBoundaries) {
  CarrierTiming t = ComputeTiming(38000);
  BitCursor cursor;
  // 40 ones fill word 0 and bits 0-7 of word 1; 40 bits need two stream words plus the length
  // word.
  EXPECT_EQ(Pack({40}, false, t, &cursor), (std::vector<uint32_t>{0xFFFFFFFF, 0xFF, 0}));
  EXPECT_EQ(cursor.int_ptr, 1);
  EXPECT_EQ(cursor.bit_ptr, 8);
  // 30 ones, 4 off at bits 30-33, then 64 ones over bits 34-97: word 1 lacks bits 0 and 1, and
  // word 3 keeps only bits 0 and 1.
  EXPECT_EQ(Pack({30, 4, 64}, false, t),
            (std::vector<uint32_t>{0x3FFFFFFF, 0xFFFFFFFC, 0xFFFFFFFF, 0x3, 0}));
  // Exactly 32 bits leave the cursor at the start of word 1, never at bit 32 of word 0.
  EXPECT_EQ(Pack({32}, false, t, &cursor), (std::vector<uint32_t>{0xFFFFFFFF, 0}));
  EXPECT_EQ(cursor.int_ptr, 1);
  EXPECT_EQ(cursor.bit_ptr, 0);
}

// Bit-by-bit model of the stream: bit m of an on entry is 1 for the envelope,
// and 1 for the carrier when m mod whole_cycle < duty_cycle.
std::vector<uint32_t> ModelStream(const std::vector<int>& counts, bool carrier_bits,
                                  const CarrierTiming& t) {
  // Built without SetRun or MoveTo: bit k of the stream goes to bit k % 32 of word k / 32.
  std::vector<bool> stream;
  bool on = true;
  for (int c : counts) {
    for (int m = 0; m < c; ++m)
      stream.push_back(on && (!carrier_bits || m % t.whole_cycle < t.duty_cycle));
    on = !on;
  }
  std::vector<uint32_t> words(WaveWordCount(static_cast<int32_t>(stream.size())), 0);
  for (size_t k = 0; k < stream.size(); ++k)
    if (stream[k]) words[k / 32] |= 1u << (k % 32);
  return words;
}

TEST(ConsumerirPacking, MatchesBitByBitModelOnRandomPatterns) {
  // A fixed seed gives the same patterns on every run.
  std::mt19937 random(8);
  // At kMaxCarrierFreq whole_cycle is 2 and duty_cycle 0, so both sides must agree on an all-zero
  // carrier stream.
  for (int carrier : {30000, 38000, 56000, kMaxCarrierFreq, 9000000}) {
    CarrierTiming t = ComputeTiming(carrier);
    for (int round = 0; round < 50; ++round) {
      // 1 to 40 entries of 0 to 99 bits, so zero counts and runs across word boundaries both
      // occur.
      std::vector<int> counts(1 + random() % 40);
      for (int& c : counts) c = static_cast<int>(random() % 100);
      for (bool carrier_bits : {false, true}) {
        SCOPED_TRACE(testing::Message() << carrier << " Hz, round " << round
                                        << (carrier_bits ? ", carrier" : ", envelope"));
        EXPECT_EQ(Pack(counts, carrier_bits, t), ModelStream(counts, carrier_bits, t));
      }
    }
  }
}

}  // namespace
