// Nanoseconds per kernel step at large n: the kernel on each arithmetic type
// the platform has, against the floor loop of reference/long_double_recurrence.h.

#include <benchmark/benchmark.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

#include "arithmetic/extended.h"
#include "kernel/recurrence_kernel.h"
#include "kernel/rounding_path_choice.h"
#include "kernel/x87_kernel.h"
#include "reference/long_double_recurrence.h"

namespace {

constexpr std::int32_t stepsPerRun = 1'000'000;

// Over these 10^6 steps z grows to about 1.7e6, u falls to about 5e-18 and
// the largest sum is near 1e18: all normal, so the x87 never takes the slow
// paths of denormals, infinities or NaNs. checkLongCase() verifies this.
constexpr kernel::CaseRecord longCase{stepsPerRun + 2, 1, 2, 3, 4, 1, 2, 3, 4, 5, 6, 7, 8};

bool normalOrZero(double v) { return v == 0.0 || std::isnormal(v); }

bool sameBits(const kernel::KernelResult& p, const kernel::KernelResult& q) {
  return std::bit_cast<std::uint64_t>(p.x) == std::bit_cast<std::uint64_t>(q.x) &&
         std::bit_cast<std::uint64_t>(p.y) == std::bit_cast<std::uint64_t>(q.y) &&
         std::bit_cast<std::uint64_t>(p.z) == std::bit_cast<std::uint64_t>(q.z) &&
         std::bit_cast<std::uint64_t>(p.u) == std::bit_cast<std::uint64_t>(q.u);
}

// The floor needs long double to be the x87 format.
#define BENCH_HAS_FLOOR RECURRENCE_HAS_X87_EXTENDED

// Empty when every term and sum of the run stays normal (or zero) and the
// kernel gives the floor's bits; else what went wrong.
std::string checkLongCase() {
#if !BENCH_HAS_FLOOR
  return std::string();
#else
  static const std::string verdict = [] {
    reference::Sums sums;
    bool inRange = true;
    const kernel::KernelResult floor =
        reference::runCase(sums, longCase, [&](double x, double y, double z, double u, const reference::Sums& s) {
          inRange = inRange && normalOrZero(x) && normalOrZero(y) && normalOrZero(z) && normalOrZero(u) &&
                    normalOrZero(s.sumSqX) && normalOrZero(s.sumSqY) && normalOrZero(s.sumSqZ) &&
                    normalOrZero(s.sumXPlusU) && normalOrZero(s.sumAbsXMinusU) && normalOrZero(s.sumYPlusU);
        });
    if (!inRange) {
      return std::string("a term or sum left the normal range");
    }
    kernel::HardwareKernel hardware;
    kernel::SoftwareKernel software;
    if (!sameBits(hardware.run(longCase), floor) || !sameBits(software.run(longCase), floor)) {
      return std::string("the kernel and the floor loop disagree");
    }
    return std::string();
  }();
  return verdict;
#endif
}

void reportSteps(benchmark::State& state) {
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * stepsPerRun);
  state.counters["per_step"] =
      benchmark::Counter(stepsPerRun, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// A fresh instance per run, so every iteration times the checked history.
template <typename Kernel>
void kernelStep(benchmark::State& state) {
  if (const std::string problem = checkLongCase(); !problem.empty()) {
    state.SkipWithError(problem.c_str());
    return;
  }
  kernel::CaseRecord record = longCase;
  benchmark::DoNotOptimize(record);
  for (auto _ : state) {
    Kernel instance;
    benchmark::DoNotOptimize(instance.run(record));
  }
  reportSteps(state);
}
#if RECURRENCE_HAS_X87_EXTENDED
BENCHMARK(kernelStep<kernel::HardwareKernel>)->Name("kernel_step/hardware")->Unit(benchmark::kMillisecond);
#endif
BENCHMARK(kernelStep<kernel::SoftwareKernel>)->Name("kernel_step/software")->Unit(benchmark::kMillisecond);

#if RECURRENCE_HAS_X87_EXTENDED
// What the x87 kernel's one measurement of its rounding paths costs a run:
// a case of one step that brings a fresh choice to its measurement, against
// the same case on a choice already made (by store).
void roundingPathMeasurement(benchmark::State& state) {
  const bool measuring = state.range(0) == 1;
  kernel::CaseRecord record{3, -1.3, 3.9, 1.8, -9, -9.72, -5.61, 0.5, 1, -5.57, 8.4, 8.36, 9.75};
  benchmark::DoNotOptimize(record);
  for (auto _ : state) {
    kernel::RoundingPathChoice choice;
    choice.measureBefore(kernel::RoundingPathChoice::stepsBeforeMeasuring - (measuring ? 1 : 0));
    while (choice.measuring()) {
      choice.record(std::nullopt, 1);
    }
    kernel::AccumulatorBank bank;
    benchmark::DoNotOptimize(kernel::runCaseOnX87ChoosingRounding(bank, choice, record));
  }
}
BENCHMARK(roundingPathMeasurement)
    ->Name("rounding_path_measurement")
    ->ArgName("measuring")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMicrosecond);
#endif

#if BENCH_HAS_FLOOR
void floorStep(benchmark::State& state) {
  if (const std::string problem = checkLongCase(); !problem.empty()) {
    state.SkipWithError(problem.c_str());
    return;
  }
  // The case goes through memory the optimiser cannot see into: folded as
  // constants, its coefficients would make the floor a loop for this case only.
  kernel::CaseRecord record = longCase;
  benchmark::DoNotOptimize(record);
  for (auto _ : state) {
    reference::Sums sums;
    benchmark::DoNotOptimize(reference::runCase(sums, record));
  }
  reportSteps(state);
}
BENCHMARK(floorStep)->Name("kernel_step/floor")->Unit(benchmark::kMillisecond);
#endif

}  // namespace
