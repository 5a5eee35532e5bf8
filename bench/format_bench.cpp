// formatReal against snprintf("%g") on the same values: magnitudes spread
// over 60 decades, both signs, with some integers among them, as results are.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

#include "formats/number_format.h"

namespace {

// The list is built once, on the first call, from a fixed seed, so both benchmarks format the same
// 4096 values and each run of the program repeats them.
const std::vector<double>& sampleValues() {
  static const std::vector<double> values = [] {
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> decades(-30.0, 30.0);
    std::uniform_int_distribution<int> integers(-1000, 1000);
    std::vector<double> v(4096);
    for (std::size_t i = 0; i < v.size(); ++i) {
      const double magnitude = std::pow(10.0, decades(random));
      const double signed_ = random() % 2 ? magnitude : -magnitude;
      // Every eighth slot takes the integer, 512 of the 4096. The power of ten and its sign are
      // drawn for those slots too and then dropped.
      v[i] = i % 8 == 0 ? integers(random) : signed_;
    }
    return v;
  }();
  return values;
}

void reportValues(benchmark::State& state) {
  // The rate is values times iterations over elapsed time, and kInvert turns it into seconds per
  // value: a pass of 40.96 microseconds shows as 10 ns.
  state.counters["per_value"] =
      benchmark::Counter(static_cast<double>(sampleValues().size()),
                         benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void formatReal(benchmark::State& state) {
  char text[formats::maxNumberChars];
  for (auto _ : state) {
    for (double v : sampleValues()) {
      benchmark::DoNotOptimize(formats::formatReal(v, text));
      benchmark::ClobberMemory();
    }
  }
  reportValues(state);
}
BENCHMARK(formatReal)->Name("format/formatReal")->Unit(benchmark::kMicrosecond);

void snprintfG(benchmark::State& state) {
  // The longest %g text at the default six digits is like -1.23457e-308, 13 characters and the
  // terminator, so 32 never truncates.
  char text[32];
  for (auto _ : state) {
    for (double v : sampleValues()) {
      benchmark::DoNotOptimize(std::snprintf(text, sizeof text, "%g", v));
      benchmark::ClobberMemory();
    }
  }
  reportValues(state);
}
BENCHMARK(snprintfG)->Name("format/snprintf")->Unit(benchmark::kMicrosecond);

}  // namespace
