// The hardware and the software kernels side by side on random histories:
// every result and every running sum bit for bit, NaN payloads and signs of
// zero included, case after case on the same pair of instances.
// KERNEL_DIFFERENTIAL_CASES sets the number of cases (10^6 by default).

#include <cstdint>
#include <cstdlib>
#include <random>

#include <gtest/gtest.h>

#include "kernel/recurrence_kernel.h"
#include "random_cases.h"
#include "test_support.h"

#if RECURRENCE_HAS_X87_EXTENDED

namespace {

using testing_support::bitsOf;

TEST(KernelDifferential, HardwareAndSoftwareAgreeOnRandomHistories) {
  long cases = 1000000;
  if (const char* count = std::getenv("KERNEL_DIFFERENTIAL_CASES")) {
    cases = std::atol(count);
  }
  std::mt19937_64 generator(20261222);
  constexpr int casesPerHistory = 25;
  for (long history = 0; history * casesPerHistory < cases; ++history) {
    kernel::HardwareKernel hardware;
    kernel::SoftwareKernel software;
    for (int caseIndex = 0; caseIndex < casesPerHistory; ++caseIndex) {
      // Short cases: many fresh start values, sums carried across them.
      const kernel::CaseRecord record = testing_support::randomRecord(generator, 12);
      const kernel::KernelResult h = hardware.run(record);
      const kernel::KernelResult s = software.run(record);
      const kernel::AccumulatorBank& hb = hardware.bank();
      const kernel::AccumulatorBank& sb = software.bank();
      const double pairs[][2] = {{h.x, s.x},
                                 {h.y, s.y},
                                 {h.z, s.z},
                                 {h.u, s.u},
                                 {hb.sumSqX, sb.sumSqX},
                                 {hb.sumSqY, sb.sumSqY},
                                 {hb.sumSqZ, sb.sumSqZ},
                                 {hb.sumXPlusU, sb.sumXPlusU},
                                 {hb.sumAbsXMinusU, sb.sumAbsXMinusU},
                                 {hb.sumYPlusU, sb.sumYPlusU}};
      for (const auto& pair : pairs) {
        ASSERT_EQ(bitsOf(pair[0]), bitsOf(pair[1]))
            << "history " << history << ", case " << caseIndex << ", value " << (&pair - pairs)
            << " (x y z u, then the six sums)";
      }
    }
  }
}

}  // namespace

#endif
