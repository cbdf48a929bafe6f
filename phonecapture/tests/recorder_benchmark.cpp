// What the recorder costs: a proximity measure series of 1000 samples with
// pauses 100 times shorter (phonesim --fast), on a phone of its own, with
// and without the recorder preloaded. Run by hand:
//   build/bin/phonecapture_benchmark --benchmark_repetitions=5
#include <benchmark/benchmark.h>

#include <filesystem>
#include <stdexcept>

#include "recorded_run.h"
#include "sim/phone.h"

namespace {

const std::vector<std::string> kSeries = {"calibrix", "-w", "measure", "-t", "p", "-c", "1000"};

void Check(const sim::RunResult& run) {
  if (run.status != 0) throw std::runtime_error("the measure series failed: " + run.err);
}

void SeriesWithoutRecorder(benchmark::State& state) {
  sim::Phone phone;
  for (auto _ : state) {
    // The trace grows with each series; start each from an empty one.
    state.PauseTiming();
    phone.ClearTrace();
    state.ResumeTiming();
    Check(phone.Run({"sh", "-c", "exec \"$@\"", "sh", kSeries[0], kSeries[1], kSeries[2], kSeries[3], kSeries[4],
                     kSeries[5], kSeries[6]}));
  }
}

void SeriesWithRecorder(benchmark::State& state) {
  sim::Phone phone;
  capture_test::CaptureDir dir(phone);
  for (auto _ : state) {
    state.PauseTiming();
    phone.ClearTrace();
    for (const std::string& file : dir.Files()) std::filesystem::remove(file);
    state.ResumeTiming();
    Check(capture_test::RunRecorded(phone, dir.path(), kSeries));
  }
}

BENCHMARK(SeriesWithoutRecorder)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(SeriesWithRecorder)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
