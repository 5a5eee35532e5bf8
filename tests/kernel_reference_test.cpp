// The kernel against a second, independent transcription of the recurrence,
// written directly in x87 long double in long_double_recurrence.h (only where
// long double is that format).
// Random cases, special values included, run through both on long histories.

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <random>

#include <gtest/gtest.h>

#include "kernel/recurrence_kernel.h"
#include "long_double_recurrence.h"
#include "test_support.h"

#if defined(__LDBL_MANT_DIG__) && __LDBL_MANT_DIG__ == 64

namespace {

// Mostly small values with few digits (where ties, cancellation and the
// branches matter), and now and then a special value.
double randomValue(std::mt19937_64& generator) {
  const double specials[] = {0.0,
                             -0.0,
                             std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::quiet_NaN(),
                             std::numeric_limits<double>::denorm_min(),
                             std::numeric_limits<double>::max(),
                             -std::numeric_limits<double>::min(),
                             1e154,
                             -1e-160};
  switch (generator() % 16) {
    case 0:
      return specials[generator() % std::size(specials)];
    case 1: {
      // No case file holds a NaN and operations make only quiet ones: a
      // signalling NaN would test how the compiler folds conversions.
      const double bits = std::bit_cast<double>(generator());
      return std::isnan(bits) ? std::bit_cast<double>(std::bit_cast<std::uint64_t>(bits) | (std::uint64_t{1} << 51))
                              : bits;
    }
    case 2:
    case 3:
      return static_cast<double>(static_cast<int>(generator() % 21) - 10);
    default:
      return static_cast<double>(static_cast<std::int64_t>(generator() % 2001) - 1000) / 100.0;
  }
}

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
      kernel::CaseRecord record;
      record.n = static_cast<std::int32_t>(generator() % 40) - 2;
      for (double* field : {&record.a, &record.b, &record.c, &record.d, &record.x0, &record.y0, &record.z0,
                            &record.u0, &record.x1, &record.y1, &record.z1, &record.u1}) {
        *field = randomValue(generator);
      }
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
