// The x87 kernel's choice of rounding path for a run: the decision from given
// block times (no clock here), and the kernel that chooses against the
// software kernel, bit for bit, whichever path the run holds.

#include <cstdint>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/recurrence_kernel.h"
#include "kernel/rounding_path_choice.h"
#include "kernel/x87_kernel.h"
#include "test_support.h"

namespace {

using kernel::RoundingPath;
using kernel::RoundingPathChoice;

constexpr std::optional<std::uint64_t> redone = std::nullopt;

// One measurement's rounds, then cases short and long: the path stays.
struct Measurement {
  const char* what;
  std::vector<std::optional<std::uint64_t>> inRegisterTicks;
  std::vector<std::uint64_t> byStoreTicks;
  RoundingPath kept;
};

TEST(RoundingPathChoice, KeepsTheRegisterOnlyWhenMeasuredFaster) {
  const Measurement measurements[] = {
      {"register slower", {11000, 10900, 11200}, {1000, 990, 1010}, RoundingPath::byStore},
      {"register faster", {830, 820, 840}, {1000, 990, 1010}, RoundingPath::inRegister},
      {"a tie keeps the store", {990, 1000, 1000}, {1000, 990, 1010}, RoundingPath::byStore},
      {"fastest, not first or mean", {9000, 9000, 900}, {1000, 950, 980}, RoundingPath::inRegister},
      {"slow register, one lucky store", {5000, 5000, 5000}, {9000, 4990, 9000}, RoundingPath::byStore},
      {"every in-register block redone", {redone, redone, redone}, {1000, 990, 1010}, RoundingPath::byStore},
      {"one in-register block kept, faster", {redone, 800, redone}, {1000, 990, 1010}, RoundingPath::inRegister},
  };
  for (const Measurement& m : measurements) {
    SCOPED_TRACE(m.what);
    RoundingPathChoice choice;
    EXPECT_EQ(RoundingPath::byStore, choice.path());
    ASSERT_TRUE(choice.measureBefore(20000));
    for (int round = 0; round < RoundingPathChoice::measurementRounds; ++round) {
      ASSERT_TRUE(choice.measuring());
      EXPECT_EQ(RoundingPath::byStore, choice.path()) << "decided before the last round";
      choice.record(m.inRegisterTicks[round], m.byStoreTicks[round]);
    }
    EXPECT_FALSE(choice.measuring());
    EXPECT_EQ(m.kept, choice.path());
    choice.record(m.kept == RoundingPath::byStore ? 1 : 100000, 50000);  // after the choice: ignored
    for (const std::int64_t steps : {std::int64_t{1}, std::int64_t{5000000}, std::int64_t{0}, std::int64_t{20000}}) {
      EXPECT_FALSE(choice.measureBefore(steps)) << steps;
      EXPECT_EQ(m.kept, choice.path()) << steps;
    }
  }
}

// Steps are counted across cases: short cases by store until their sum
// reaches the threshold, a long first case measured at once.
TEST(RoundingPathChoice, MeasuresOnceWhenTheRunsStepsReachTheThreshold) {
  constexpr std::int64_t threshold = RoundingPathChoice::stepsBeforeMeasuring;
  RoundingPathChoice shortCases;
  for (std::int64_t k = 1; k < threshold; ++k) {
    ASSERT_FALSE(shortCases.measureBefore(1)) << k;
    ASSERT_EQ(RoundingPath::byStore, shortCases.path());
  }
  EXPECT_FALSE(shortCases.measureBefore(0));
  EXPECT_TRUE(shortCases.measureBefore(1));
  EXPECT_TRUE(shortCases.measuring());

  RoundingPathChoice onlyShortCases;
  for (int k = 0; k < 100; ++k) {
    onlyShortCases.measureBefore(threshold / 200);
  }
  EXPECT_FALSE(onlyShortCases.measuring());
  EXPECT_EQ(RoundingPath::byStore, onlyShortCases.path());

  RoundingPathChoice longFirst;
  EXPECT_TRUE(longFirst.measureBefore(threshold));
}

#if RECURRENCE_HAS_X87_EXTENDED
// A choice already made, to run the choosing kernel on a given path.
RoundingPathChoice decided(RoundingPath path) {
  RoundingPathChoice choice;
  choice.measureBefore(RoundingPathChoice::stepsBeforeMeasuring);
  while (choice.measuring()) {
    choice.record(path == RoundingPath::inRegister ? 1 : 3, 2);
  }
  return choice;
}

// Short cases, then one that brings the run to the measurement, then cases
// whose in-register blocks mostly meet subnormal terms and are done again;
// on one bank, on each path and on the path this processor's measurement
// gives.
TEST(RoundingPathChoice, ChoosingKernelGivesTheSoftwareKernelsBits) {
  const std::int32_t n = RoundingPathChoice::stepsBeforeMeasuring + 5000;
  const kernel::CaseRecord cases[] = {
      {3, -1.3, 3.9, 1.8, -9, -9.72, -5.61, 0.5, 1, -5.57, 8.4, 8.36, 9.75},
      {700, 1, 2, 3, 4, 1, 2, 3, 4, 5, 6, 7, 8},
      {n, -1.3, 3.9, 1.8, -9, -9.72, -5.61, 0.5, 1, -5.57, 8.4, 8.36, 9.75},
      {n, -1.3, 3.9, 1.8, -9, -9.72e150, -5.61e150, 0.5e150, 1e150, -5.57e150, 8.4e150, 8.36e150, 9.75e150},
      {300, -1.3, 3.9, 1.8, -9, -9.72e150, -5.61e150, 0.5e150, 1e150, -5.57e150, 8.4e150, 8.36e150, 9.75e150},
      {n, 1, 2, 3, 4, 1, 2, 3, 4, 5, 6, 7, 8},
  };
  struct Run {
    const char* what;
    RoundingPathChoice choice;
  };
  const Run runs[] = {{"in the register", decided(RoundingPath::inRegister)},
                      {"by store", decided(RoundingPath::byStore)},
                      {"measured here", RoundingPathChoice()}};
  for (const Run& run : runs) {
    SCOPED_TRACE(run.what);
    RoundingPathChoice choice = run.choice;
    kernel::AccumulatorBank software;
    kernel::AccumulatorBank choosing;
    for (const kernel::CaseRecord& record : cases) {
      const kernel::KernelResult expected = kernel::runCasePortable<arithmetic::SoftExtended>(software, record);
      const kernel::KernelResult actual = kernel::runCaseOnX87ChoosingRounding(choosing, choice, record);
      EXPECT_SAME_BITS(expected.x, actual.x);
      EXPECT_SAME_BITS(expected.y, actual.y);
      EXPECT_SAME_BITS(expected.z, actual.z);
      EXPECT_SAME_BITS(expected.u, actual.u);
      testing_support::expectSameSums(software, choosing);
    }
    EXPECT_FALSE(choice.measuring());
  }
}
#endif

}  // namespace
