// The programs' start-up environment: whatever rounding and flush modes the
// process starts with, establishFloatingPointEnvironment leaves round to
// nearest with subnormal results and operands as IEEE 754 has them.

#include <cfenv>
#include <cstdint>

#include <gtest/gtest.h>

#include "arithmetic/platform.h"
#include "process/floating_point_environment.h"
#include "test_support.h"

#if defined(__x86_64__) || defined(_M_X64)
#include <xmmintrin.h>
#endif

namespace {

// What a fast-math start-up file and a changed rounding mode leave behind:
// flush to zero and subnormals read as zero where the processor has them,
// and on the x87 the 64-bit precision Linux starts with. True when this
// processor then flushes.
bool spoilEnvironment() {
  std::fesetround(FE_UPWARD);
#if defined(__x86_64__) || defined(_M_X64)
  _mm_setcsr(_mm_getcsr() | 0x8040);
  return true;
#elif defined(__aarch64__) && (defined(__GNUC__) || defined(__clang__))
  std::uint64_t control = 0;
  __asm__ volatile("mrs %0, fpcr" : "=r"(control));
  control |= (std::uint64_t{1} << 24) | (std::uint64_t{1} << 25);
  __asm__ volatile("msr fpcr, %0" : : "r"(control));
  return true;
#elif defined(__arm__) && defined(__ARM_FP) && (defined(__GNUC__) || defined(__clang__))
  std::uint32_t control = 0;
  __asm__ volatile("vmrs %0, fpscr" : "=r"(control));
  control |= (std::uint32_t{1} << 24) | (std::uint32_t{1} << 25);
  __asm__ volatile("vmsr fpscr, %0" : : "r"(control));
  return true;
#elif defined(__i386__) && !defined(__SSE2_MATH__) && (defined(__GNUC__) || defined(__clang__))
  arithmetic::setX87ControlWord(
      arithmetic::x87AtPrecision(arithmetic::x87ControlWord(), arithmetic::x87Precision64Bits));
  return false;
#else
  return false;
#endif
}

TEST(FloatingPointEnvironment, SubnormalsAndRoundingToNearestWhateverTheStart) {
  // volatile: every operation below happens at run time, in this environment.
  volatile double smallestNormal = 0x1p-1022;
  volatile double half = 0.5;
  volatile double smallestSubnormal = 0x1p-1074;
  volatile double one = 1.0;
  volatile double three = 3.0;
  volatile double justOverHalfLastPlaceBelowOne = 0x1.0000000000001p-54;
  std::fenv_t before;
  std::fegetenv(&before);

  if (spoilEnvironment()) {
    EXPECT_SAME_BITS(0.0, smallestNormal * half) << "the processor did not flush: the test shows nothing";
  }
  process::establishFloatingPointEnvironment();

  EXPECT_EQ(FE_TONEAREST, std::fegetround());
  EXPECT_SAME_BITS(0x1p-1023, smallestNormal * half);
  EXPECT_SAME_BITS(0x1p-1073, smallestSubnormal + smallestSubnormal);
  EXPECT_TRUE(smallestSubnormal > 0.0);
  EXPECT_SAME_BITS(0x1.5555555555555p-2, one / three);
  EXPECT_SAME_BITS(-0x1.5555555555555p-2, -one / three);
  // Below the midpoint between 1 and its predecessor by 2^-106: rounded first
  // to 64 bits it would be the midpoint, which ties to 1.
  EXPECT_SAME_BITS(0x1.fffffffffffffp-1, one - justOverHalfLastPlaceBelowOne);
  std::fesetenv(&before);
}

}  // namespace
