// The x87 kernel's choice of rounding path: the decision from given block
// times (no clock here), and the kernel that chooses against the software
// kernel, bit for bit, on long cases.

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/recurrence_kernel.h"
#include "kernel/rounding_path_choice.h"
#include "kernel/x87_kernel.h"
#include "test_support.h"

namespace {

using kernel::RoundingPath;
using kernel::RoundingPathChoice;

TEST(RoundingPathChoice, ShortCasesStayInTheRegisterUntimed) {
  for (const std::int64_t steps : {std::int64_t{0}, std::int64_t{1}, RoundingPathChoice::minimumStepsToChoose - 1}) {
    RoundingPathChoice choice(steps);
    EXPECT_FALSE(choice.timing()) << steps;
    choice.record(RoundingPath::byStore, 1);  // ignored
    EXPECT_EQ(RoundingPath::inRegister, choice.next()) << steps;
  }
}

// The trials as the kernel runs them: each block takes the path next() asks
// for, except an in-register block that has to be done again, which the
// kernel reports by its store run. Times are consumed in order per path.
struct Trial {
  const char* what;
  std::vector<std::uint64_t> inRegisterTicks;  // empty: no in-register block is kept
  std::vector<std::uint64_t> byStoreTicks;
  RoundingPath chosen;
  std::string order;  // the paths of the trial blocks, r and s
};

TEST(RoundingPathChoice, KeepsThePathOfTheFastestBlock) {
  const std::vector<std::uint64_t> storeAlways(RoundingPathChoice::maximumTrialBlocks, 1200);
  const Trial trials[] = {
      {"register faster", {1000, 1010, 990}, {1200, 1190, 1210}, RoundingPath::inRegister, "rsrsrs"},
      {"store faster", {1300, 1310, 1290}, {1200, 1190, 1210}, RoundingPath::byStore, "rsrsrs"},
      {"a tie keeps the register", {1200, 1200, 1200}, {1200, 1200, 1200}, RoundingPath::inRegister, "rsrsrs"},
      {"fastest, not first or mean", {9000, 9000, 1100}, {1200, 1150, 1180}, RoundingPath::inRegister, "rsrsrs"},
      {"slow register, one lucky store", {5000, 5000, 5000}, {9000, 4990, 9000}, RoundingPath::byStore, "rsrsrs"},
      {"no block kept in the register",
       {},
       storeAlways,
       RoundingPath::inRegister,
       std::string(RoundingPathChoice::maximumTrialBlocks, 's')},
  };
  for (const Trial& trial : trials) {
    SCOPED_TRACE(trial.what);
    RoundingPathChoice choice(RoundingPathChoice::minimumStepsToChoose);
    std::size_t inRegisterNext = 0;
    std::size_t byStoreNext = 0;
    std::string order;
    while (choice.timing()) {
      ASSERT_LT(order.size(), std::size_t{RoundingPathChoice::maximumTrialBlocks});
      const bool inRegister = choice.next() == RoundingPath::inRegister && !trial.inRegisterTicks.empty();
      if (inRegister) {
        ASSERT_LT(inRegisterNext, trial.inRegisterTicks.size());
        choice.record(RoundingPath::inRegister, trial.inRegisterTicks[inRegisterNext++]);
      } else {
        ASSERT_LT(byStoreNext, trial.byStoreTicks.size());
        choice.record(RoundingPath::byStore, trial.byStoreTicks[byStoreNext++]);
      }
      order += inRegister ? 'r' : 's';
    }
    EXPECT_EQ(trial.order, order);
    EXPECT_EQ(trial.chosen, choice.next());
    choice.record(RoundingPath::inRegister, 1);  // after the choice: ignored
    EXPECT_EQ(trial.chosen, choice.next());
  }
}

#if RECURRENCE_HAS_X87_EXTENDED
// Cases long enough to choose, one after another on one bank: the trial
// blocks switch paths within a case, and in the second case most in-register
// blocks meet subnormal terms and are done again.
TEST(RoundingPathChoice, ChoosingKernelGivesTheSoftwareKernelsBits) {
  const std::int32_t n = RoundingPathChoice::minimumStepsToChoose + 5000;
  const kernel::CaseRecord cases[] = {
      {n, -1.3, 3.9, 1.8, -9, -9.72, -5.61, 0.5, 1, -5.57, 8.4, 8.36, 9.75},
      {n, -1.3, 3.9, 1.8, -9, -9.72e150, -5.61e150, 0.5e150, 1e150, -5.57e150, 8.4e150, 8.36e150, 9.75e150},
      {n, 1, 2, 3, 4, 1, 2, 3, 4, 5, 6, 7, 8},
  };
  kernel::AccumulatorBank software;
  kernel::AccumulatorBank choosing;
  for (const kernel::CaseRecord& record : cases) {
    const kernel::KernelResult expected = kernel::runCasePortable<arithmetic::SoftExtended>(software, record);
    const kernel::KernelResult actual = kernel::runCaseOnX87ChoosingRounding(choosing, record);
    EXPECT_SAME_BITS(expected.x, actual.x);
    EXPECT_SAME_BITS(expected.y, actual.y);
    EXPECT_SAME_BITS(expected.z, actual.z);
    EXPECT_SAME_BITS(expected.u, actual.u);
    testing_support::expectSameSums(software, choosing);
  }
}
#endif

}  // namespace
