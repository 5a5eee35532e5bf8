#pragma once
// RoundingPath: the two ways the x87 kernel rounds a value to binary64, in
// the register (at 53-bit precision, two fldcw a rounding) or by a store and
// a reload. Both give the same bits; they differ in speed only, and which is
// the faster depends on the processor (x87_kernel.cpp).
//
// RoundingPathChoice: which path one run of the kernel (one kernel instance)
// takes, decided once. The run goes by store until a measurement shows the
// register faster. measureBefore(steps) is asked at every case with its step
// count: it answers true once, at the case that brings the run's steps to
// stepsBeforeMeasuring or more; the kernel then times its two paths on
// calibration blocks of its own (not the case's terms), a block of each per
// round, and records each round; an in-register block that had to be done
// again is recorded as no time. After measurementRounds rounds the run keeps
// the register when its fastest kept block took fewer ticks than the fastest
// store block, else the store (a tie, or no in-register block kept). Plain
// arithmetic on the numbers given: no clock of its own.

#include <cstdint>
#include <optional>

namespace kernel {

enum class RoundingPath : std::uint8_t { inRegister, byStore };

class RoundingPathChoice {
 public:
  static constexpr std::int64_t stepsBeforeMeasuring = 4096;
  static constexpr int measurementRounds = 3;

  // Whether to measure now, before a case of steps steps: true once a run.
  bool measureBefore(std::int64_t steps);
  // One round: the ticks of an in-register block (none: done again) and of
  // a store block of the same steps.
  void record(std::optional<std::uint64_t> inRegisterTicks, std::uint64_t byStoreTicks);
  // Whether measureBefore asked for rounds that are not all recorded yet.
  bool measuring() const { return roundsLeft_ > 0; }
  RoundingPath path() const { return path_; }

 private:
  std::int64_t stepsSoFar_ = 0;
  bool asked_ = false;
  int roundsLeft_ = 0;
  std::optional<std::uint64_t> fastestInRegister_;
  std::optional<std::uint64_t> fastestByStore_;
  RoundingPath path_ = RoundingPath::byStore;
};

}  // namespace kernel
