#pragma once
// Pure logic of a transmission: the timing derived from the carrier, the
// conversion of a pattern into bit counts, and the packing of those counts
// into the driver's wave record (bit stream words, then one length word).
#include <cstddef>
#include <cstdint>

// Reference clock of the transmitter, in Hz.
inline constexpr double kReferenceClock = 26000000.0;
// Microseconds per reference tick: the double nearest 1/26.
inline constexpr double kMicrosecondsPerTick = 0.038461538461538464;
// Above this carrier a bit would last less than half a reference tick, the
// bit period rounds to 0 and the timing is undefined: such carriers are refused.
inline constexpr int kMaxCarrierFreq = 17333333;

struct CarrierTiming {
  int period = 0;        // reference ticks per bit
  double cycle = 0;      // bits per carrier period, close to 3
  int whole_cycle = 0;   // cycle rounded
  double frac = 0;       // microseconds per bit
  int duty_cycle = 0;    // on-bits per carrier period ("PWM only" solution)
};

// Half-up rounding of a non-negative value: add 0.5, truncate toward zero.
inline int64_t Nearest(double value) { return static_cast<int64_t>(value + 0.5); }

// True for carriers from 1 Hz to kMaxCarrierFreq.
bool CarrierInRange(int carrier_freq);
// Requires CarrierInRange(carrier_freq).
CarrierTiming ComputeTiming(int carrier_freq);
// Whether a stream on this timing carries anything: a carrier period of at
// least one whole bit and, on the carrier solution (carrier_bits), at least
// one on-bit in it. Carriers above 17160000 Hz round the carrier solution's
// duty cycle to 0, which would turn every pattern into zeros.
bool TimingUsable(const CarrierTiming& timing, bool carrier_bits);

struct PatternTotals {
  int32_t sum = 0;   // pattern entries added up, microseconds
  int32_t bits = 0;  // converted entries added up (T)
  int32_t dur = 0;   // bits times frac, rounded, microseconds
};

enum class ConversionStatus {
  kOk,
  kNegativeEntry,  // an entry below 0; its index is reported
  kTooLong,        // a total that does not fit 32 bits
};

struct ConversionResult {
  ConversionStatus status = ConversionStatus::kOk;
  int bad_index = -1;
  PatternTotals totals;
};

// Fills temp[0..pattern_len) with one bit count per entry. Mode 0 turns each
// duration into a whole number of carrier periods; any other mode takes the
// entries as bit counts. Refuses negative entries and totals beyond 32 bits,
// so that the packed stream always fits the words counted from the totals.
ConversionResult ConvertPattern(const int* pattern, int pattern_len, int mode,
                                const CarrierTiming& timing, int* temp);

// Words of the wave record for `bits` stream bits: the stream plus one
// length word.
size_t WaveWordCount(int32_t bits);

// Write position in the bit stream: bit `bit_ptr` of word `int_ptr`.
struct BitCursor {
  int int_ptr = 0;
  int bit_ptr = 0;
};

// Appends `count` bits of one entry at the cursor. on == false writes zeros;
// otherwise the envelope solution (carrier_bits false) writes ones and the
// carrier solution writes, within every group of whole_cycle bits, duty_cycle
// ones followed by zeros. `words` must be zero from the cursor on.
void PackEntry(uint32_t* words, BitCursor& cursor, int count, bool on, bool carrier_bits,
               const CarrierTiming& timing);

// The length word: the larger of the pattern's sum and the converted duration.
int32_t LengthWord(const PatternTotals& totals);
