// The kernel against a second, independent transcription of the recurrence,
// written directly in x87 long double in long_double_recurrence.h (only where
// long double is that format).
// Random cases, special values included, run through both on long histories.

#include <cstdint>
#include <cstdlib>
#include <random>

#include <gtest/gtest.h>

#include "kernel/recurrence_kernel.h"
#include "random_cases.h"
#include "reference/long_double_recurrence.h"
#include "test_support.h"

#if RECURRENCE_HAS_X87_EXTENDED

namespace {

TEST(KernelReference, AgreesBitForBitOnRandomHistories) {
  std::mt19937_64 generator(4242);
  int histories = 10000;
  if (const char* count = std::getenv("KERNEL_REFERENCE_HISTORIES")) {
    histories = std::atoi(count);
  }
  for (int history = 0; history < histories; ++history) {
    kernel::RecurrenceKernel kernel;
    reference::Sums referenceSums;
    for (int caseIndex = 0; caseIndex < 20; ++caseIndex) {
      const kernel::CaseRecord record = testing_support::randomRecord(generator);
      const kernel::KernelResult actual = kernel.run(record);
      const kernel::KernelResult expected = reference::runCase(referenceSums, record);
      ASSERT_EQ(testing_support::bitsOf(expected.x), testing_support::bitsOf(actual.x)) << history << "/" << caseIndex;
      ASSERT_EQ(testing_support::bitsOf(expected.y), testing_support::bitsOf(actual.y)) << history << "/" << caseIndex;
      ASSERT_EQ(testing_support::bitsOf(expected.z), testing_support::bitsOf(actual.z)) << history << "/" << caseIndex;
      ASSERT_EQ(testing_support::bitsOf(expected.u), testing_support::bitsOf(actual.u)) << history << "/" << caseIndex;
    }
  }
}

}  // namespace

#endif
