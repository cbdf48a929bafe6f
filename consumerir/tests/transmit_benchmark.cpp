// Time to turn a two-second pattern at 56 kHz into the driver's wave record:
// conversion, packing and the length word, as one transmission does them.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "wave_record.h"

namespace {

constexpr int kCarrier = 56000;
constexpr int kPatternMicros = 2000000;
constexpr int kMark = 560;   // on, microseconds
constexpr int kSpace = 1690; // off, microseconds

std::vector<int> TwoSecondPattern() {
  std::vector<int> pattern;
  for (int total = 0; total < kPatternMicros; total += kMark + kSpace) {
    pattern.push_back(kMark);
    pattern.push_back(kSpace);
  }
  return pattern;
}

void BuildRecord(benchmark::State& state) {
  const bool carrier_bits = state.range(0) == 1;
  const std::vector<int> pattern = TwoSecondPattern();
  const int length = static_cast<int>(pattern.size());
  const CarrierTiming timing = ComputeTiming(kCarrier);
  std::vector<int> temp(pattern.size());
  size_t words = 0;
  for (auto _ : state) {
    ConversionResult conversion = ConvertPattern(pattern.data(), length, 0, timing, temp.data());
    std::vector<uint32_t> wave(WaveWordCount(conversion.totals.bits), 0);
    BitCursor cursor;
    bool on = true;
    for (int count : temp) {
      PackEntry(wave.data(), cursor, count, on, carrier_bits, timing);
      on = !on;
    }
    wave.back() = static_cast<uint32_t>(LengthWord(conversion.totals));
    benchmark::DoNotOptimize(wave.data());
    words = wave.size();
  }
  state.counters["entries"] = length;
  state.counters["words"] = static_cast<double>(words);
}

// What any conversion costs at least: the pattern read once and written once.
void CopyPattern(benchmark::State& state) {
  const std::vector<int> pattern = TwoSecondPattern();
  std::vector<int> temp(pattern.size());
  for (auto _ : state) {
    std::copy(pattern.begin(), pattern.end(), temp.begin());
    benchmark::DoNotOptimize(temp.data());
    benchmark::ClobberMemory();
  }
}

}  // namespace

BENCHMARK(CopyPattern)->Unit(benchmark::kMicrosecond);
BENCHMARK(BuildRecord)->ArgName("solution")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
