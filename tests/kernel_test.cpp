#include <cmath>
#include <limits>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "arithmetic/extended.h"
#include "kernel/portable_kernel.h"
#include "kernel/recurrence_kernel.h"
#include "kernel/selection.h"
#include "kernel/step_trace.h"
#include "kernel/x87_kernel.h"
#include "kernel_diagnosis.h"
#include "random_cases.h"
#include "test_support.h"

using kernel::AccumulatorBank;
using kernel::CaseRecord;
using kernel::KernelResult;
using testing_support::binary64;

// Every kernel test runs on each arithmetic type the platform has, and on
// both rounding paths of the x87 kernel, whichever the build selects. Named
// types, outside an anonymous namespace, so that a test's name says which
// kernel it ran (RecurrenceKernel.TwoSteps<kernels::X87ByStore>) and
// ctest -R selects it.
namespace kernels {
struct Software : kernel::SoftwareKernel {};
#if RECURRENCE_HAS_X87_EXTENDED
struct Hardware : kernel::HardwareKernel {};
template <KernelResult (*runCase)(AccumulatorBank&, const CaseRecord&)>
class X87Path {
 public:
  KernelResult run(const CaseRecord& record) { return runCase(bank_, record); }
  const AccumulatorBank& bank() const { return bank_; }

 private:
  AccumulatorBank bank_;
};
struct X87InRegister : X87Path<kernel::runCaseOnX87RoundingInRegister> {};
struct X87ByStore : X87Path<kernel::runCaseOnX87RoundingByStore> {};
#endif
}  // namespace kernels

namespace {

#if RECURRENCE_HAS_X87_EXTENDED
using KernelTypes = ::testing::Types<kernels::Hardware, kernels::X87InRegister, kernels::X87ByStore, kernels::Software>;
#else
using KernelTypes = ::testing::Types<kernels::Software>;
#endif

template <typename Kernel>
class RecurrenceKernel : public ::testing::Test {};
TYPED_TEST_SUITE(RecurrenceKernel, KernelTypes);

constexpr CaseRecord basicCase(std::int32_t n) { return CaseRecord{n, 1, 2, 3, 4, 1, 2, 3, 4, 5, 6, 7, 8}; }

// Each value named by its field on failure.
void expectResult(const KernelResult& actual, const char* x, const char* y, const char* z, const char* u) {
  EXPECT_SAME_BITS(binary64(x), actual.x) << " in result x";
  EXPECT_SAME_BITS(binary64(y), actual.y) << " in result y";
  EXPECT_SAME_BITS(binary64(z), actual.z) << " in result z";
  EXPECT_SAME_BITS(binary64(u), actual.u) << " in result u";
}

void expectSums(const AccumulatorBank& bank, double sqX, double sqY, double sqZ, double xPlusU, double absXMinusU,
                double yPlusU) {
  EXPECT_SAME_BITS(sqX, bank.sumSqX) << " in sumSqX";
  EXPECT_SAME_BITS(sqY, bank.sumSqY) << " in sumSqY";
  EXPECT_SAME_BITS(sqZ, bank.sumSqZ) << " in sumSqZ";
  EXPECT_SAME_BITS(xPlusU, bank.sumXPlusU) << " in sumXPlusU";
  EXPECT_SAME_BITS(absXMinusU, bank.sumAbsXMinusU) << " in sumAbsXMinusU";
  EXPECT_SAME_BITS(yPlusU, bank.sumYPlusU) << " in sumYPlusU";
}

TEST(AccumulatorBank, FeedsEverySumOnce) {
  AccumulatorBank bank;
  bank.feedTerms(1, 2, 3, 4);
  expectSums(bank, 1, 4, 9, 5, 3, 6);
  bank.feedTerms(5, 6, 7, 8);
  expectSums(bank, 26, 40, 58, 18, 6, 20);
}

TYPED_TEST(RecurrenceKernel, FreshInstanceOneStep) {
  TypeParam kernel;
  expectResult(kernel.run(basicCase(3)), "1.9310344827586208", "0.72549019607843135", "23.268384481760279",
               "0.96923076923076923");
  // Index 0 and the terms fed by the step; the result terms are never fed.
  expectSums(kernel.bank(), 26, 40, 58, 18, 6, 20);
}

TYPED_TEST(RecurrenceKernel, SecondRunSeesTheFirstRunsSums) {
  TypeParam kernel;
  kernel.run(basicCase(3));
  expectResult(kernel.run(basicCase(3)), "1.0181818181818181", "0.40659340659340659", "29.137311601822642",
               "0.51219512195121952");
  expectSums(kernel.bank(), 52, 80, 116, 36, 12, 40);
}

TYPED_TEST(RecurrenceKernel, NoStepStillFeedsIndexZero) {
  for (std::int32_t n : {2, 1, 0, -1, std::numeric_limits<std::int32_t>::min()}) {
    SCOPED_TRACE(n);
    TypeParam kernel;
    const KernelResult result = kernel.run(basicCase(n));
    expectSums(kernel.bank(), 1, 4, 9, 5, 3, 6);
    // The last start terms the case has.
    if (n == 2) {
      expectResult(result, "5", "6", "7", "8");
    } else {
      expectResult(result, "1", "2", "3", "4");
    }
    expectResult(kernel.run(basicCase(3)), "1.8666666666666667", "0.67272727272727273", "26.235001185677021",
                 "0.85135135135135132");
  }
}

TYPED_TEST(RecurrenceKernel, TwoSteps) {
  TypeParam kernel;
  expectResult(kernel.run(basicCase(4)), "2.7997397870550569", "1.2807223862463077", "21.805199197698705",
               "0.12787249348388122");
}

// Both cases differ from arithmetic rounded straight to binary64.
TYPED_TEST(RecurrenceKernel, ExtendedPrecisionIsVisible) {
  {
    TypeParam kernel;
    const CaseRecord record{3, 6.1, -4, 0.5, 3.3, 0, -3.1, 2, 2, 2, -4.4, -6, 2.3};
    expectResult(kernel.run(record), "2.9554545454545451", "1.0761055861550143e-16", "14.392386044764578",
                 "0.87637614678899078");
  }
  {
    TypeParam kernel;
    const CaseRecord record{3, -7.4, -2, 8.2, -1.9, -4, -2, -5, -1, -7.9, -8.5, -4.4, 4.3};
    expectResult(kernel.run(record), "1.3785689910135366", "1.0063079777365491", "8.1144551760097965", "2.015625");
  }
}

#if RECURRENCE_HAS_X87_EXTENDED
// A process whose x87 unit was left at 53-bit precision still gets the
// extended results.
TEST(HardwareKernel, NarrowedX87PrecisionIsRestored) {
  const std::uint16_t original = arithmetic::x87ControlWord();
  arithmetic::setX87ControlWord(arithmetic::x87AtPrecision(original, arithmetic::x87Precision53Bits));
  kernel::HardwareKernel kernel;
  const KernelResult result = kernel.run(CaseRecord{3, 6.1, -4, 0.5, 3.3, 0, -3.1, 2, 2, 2, -4.4, -6, 2.3});
  arithmetic::setX87ControlWord(original);
  EXPECT_SAME_BITS(binary64("1.0761055861550143e-16"), result.y) << " in result y";
}

// The in-register path leaves the x87 at 64-bit precision, whether its
// blocks were kept or done again by store (terms scaled by 1e150: values fall
// below 2^-1022 within the first block).
TEST(HardwareKernel, LeavesX87AtExtendedPrecision) {
  for (const CaseRecord& record : {CaseRecord{300, -1.3, 3.9, 1.8, -9, -9.72, -5.61, 0.5, 1, -5.57, 8.4, 8.36, 9.75},
                                   CaseRecord{300, -1.3, 3.9, 1.8, -9, -9.72e150, -5.61e150, 0.5e150, 1e150, -5.57e150,
                                              8.4e150, 8.36e150, 9.75e150}}) {
    AccumulatorBank bank;
    kernel::runCaseOnX87RoundingInRegister(bank, record);
    EXPECT_EQ(arithmetic::x87Precision64Bits | arithmetic::x87RoundToNearest,
              arithmetic::x87ControlWord() & (arithmetic::x87PrecisionControl | arithmetic::x87RoundingControl));
  }
}
#endif

TYPED_TEST(RecurrenceKernel, TwoInstancesAgreeBitForBit) {
  const CaseRecord cases[] = {basicCase(5),
                              {7, 6.1, -4, 0.5, 3.3, 0, -3.1, 2, 2, 2, -4.4, -6, 2.3},
                              basicCase(1),
                              {40, -7.4, -2, 8.2, -1.9, -4, -2, -5, -1, -7.9, -8.5, -4.4, 4.3}};
  TypeParam first;
  TypeParam second;
  for (const CaseRecord& record : cases) {
    SCOPED_TRACE("case " + std::to_string(&record - cases) + ", first instance against the second");
    const KernelResult a = first.run(record);
    const KernelResult b = second.run(record);
    EXPECT_SAME_BITS(a.x, b.x) << " in result x";
    EXPECT_SAME_BITS(a.y, b.y) << " in result y";
    EXPECT_SAME_BITS(a.z, b.z) << " in result z";
    EXPECT_SAME_BITS(a.u, b.u) << " in result u";
  }
}

// A zero divisor of u (a + b + c cancels sumSqZ + 1) follows IEEE arithmetic:
// 0 / 0 is the default NaN, whose sign bit is set.
TYPED_TEST(RecurrenceKernel, ZeroDivisorOfU) {
  TypeParam kernel;
  const KernelResult result = kernel.run(CaseRecord{3, -1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  EXPECT_EQ(testing_support::bitsOf(result.u), 0xfff8000000000000u) << "result u, " << testing_support::hexOf(result.u);
}

// The software kernel runs blocks of steps in range and does a block again
// in full where a value leaves the normal range; its traced run takes the
// full steps throughout. Long random cases cross the range limits inside
// blocks and come back (and a bank's sums pass to the next case): both give
// the same bits, sums, last terms and every step's last terms.
TEST(SoftwareKernel, InRangeBlocksGiveTheBitsOfTheFullSteps) {
  using arithmetic::SoftExtended;
  std::mt19937_64 generator(20261225);
  for (int history = 0; history < 300; ++history) {
    AccumulatorBank inBlocks, full;
    for (int caseIndex = 0; caseIndex < 4; ++caseIndex) {
      const CaseRecord record = testing_support::randomRecord(generator, 500);
      const KernelResult result = kernel::runCasePortable<SoftExtended>(inBlocks, record);
      const kernel::CaseTrace trace = kernel::traceCasePortable<SoftExtended>(full, record);
      const std::string where = "history " + std::to_string(history) + ", case " + std::to_string(caseIndex) + ": " +
                                testing_support::describe(record);
      expectSums(inBlocks, full.sumSqX, full.sumSqY, full.sumSqZ, full.sumXPlusU, full.sumAbsXMinusU, full.sumYPlusU);
      if (record.n > 2) {
        const auto last = [&](kernel::TracePoint point) { return trace.back()[static_cast<int>(point)]; };
        EXPECT_SAME_BITS(last(kernel::TracePoint::X5_x2), result.x) << where;
        EXPECT_SAME_BITS(last(kernel::TracePoint::Y5_y2), result.y) << where;
        EXPECT_SAME_BITS(last(kernel::TracePoint::U4_z2), result.z) << where;
        EXPECT_SAME_BITS(last(kernel::TracePoint::U7_u2), result.u) << where;
      }
      if (::testing::Test::HasFailure()) return;
    }
  }
}

// A block runs in range only when every value it reads is a normal number:
// each term of the window a normal binary64 number (the picks widen them
// without a test), each coefficient, extended constant and sum a normal
// extended number (a binary64 subnormal widens to one). A value left out
// would reach operations that test nothing; random cases seldom show it.
TEST(SoftwareKernel, BlocksRunInRangeOnlyOnNormalValues) {
  using arithmetic::SoftExtended;
  namespace portable = kernel::portable;
  using Window = portable::Window<SoftExtended>;
  using Constants = portable::Constants<SoftExtended>;
  const CaseRecord record = basicCase(10);
  const auto window = [&] {
    return Window{portable::termOf<SoftExtended>(record.x0),
                  portable::termOf<SoftExtended>(record.y0),
                  portable::termOf<SoftExtended>(record.z0),
                  portable::termOf<SoftExtended>(record.u0),
                  portable::termOf<SoftExtended>(record.x1),
                  portable::termOf<SoftExtended>(record.y1),
                  portable::termOf<SoftExtended>(record.z1),
                  portable::termOf<SoftExtended>(record.u1),
                  {},
                  {},
                  {},
                  {}};
  };
  AccumulatorBank bank;
  bank.feedTerms(1, 2, 3, 4);
  const kernel::WidenedSums<SoftExtended> sums(bank);
  EXPECT_TRUE(portable::inRange(window()));
  EXPECT_TRUE(portable::inRange(Constants(record)));
  EXPECT_TRUE(portable::inRange(sums));

  const double subnormal = std::numeric_limits<double>::denorm_min();
  for (double value :
       {0.0, -0.0, subnormal, std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
    const std::string what = testing_support::hexOf(value);
    for (auto term :
         {&Window::x0, &Window::y0, &Window::z0, &Window::u0, &Window::x1, &Window::y1, &Window::z1, &Window::u1}) {
      Window w = window();
      w.*term = portable::termOf<SoftExtended>(value);
      EXPECT_FALSE(portable::inRange(w)) << "a term " << what;
    }
    const bool normalExtended = value == subnormal;
    for (double CaseRecord::*coefficient : {&CaseRecord::a, &CaseRecord::b, &CaseRecord::c, &CaseRecord::d}) {
      CaseRecord changed = record;
      changed.*coefficient = value;
      EXPECT_EQ(portable::inRange(Constants(changed)), normalExtended) << "a coefficient " << what;
    }
#define RECURRENCE_CHECK_SUM(name)                                                 \
  {                                                                                \
    kernel::WidenedSums<SoftExtended> changed = sums;                              \
    changed.name = SoftExtended(value);                                            \
    EXPECT_EQ(portable::inRange(changed), normalExtended) << #name << " " << what; \
  }
    RECURRENCE_ACCUMULATOR_SUMS(RECURRENCE_CHECK_SUM)
#undef RECURRENCE_CHECK_SUM
  }
}

TEST(Selection, TiesGoToTheSecondOperand) {
  EXPECT_TRUE(std::signbit(kernel::max2(+0.0, -0.0)));
  EXPECT_FALSE(std::signbit(kernel::min2(-0.0, +0.0)));
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(kernel::max2(nan, 3.0), 3.0);
  EXPECT_EQ(kernel::min2(3.0, nan), 3.0);
  EXPECT_EQ(kernel::max4(1, 4, 3, 2), 4);
  EXPECT_EQ(kernel::min4(3, 1, 4, 2), 1);
  EXPECT_EQ(kernel::max3(1, 3, 2), 3);
  EXPECT_EQ(kernel::min3(3, 1, 2), 1);
}

// What a failing kernel test says of two values: their distance in ulps,
// across zero and over the whole range too, where a signed difference of
// the bits would overflow, and no distance where one is not finite.
TEST(KernelDiagnosis, DistanceOfTwoValues) {
  using testing_support::twoValues;
  const double tiny = std::numeric_limits<double>::denorm_min(), huge = std::numeric_limits<double>::max();
  const struct {
    double first, second;
    const char* says;
  } rows[] = {
      {1.0, std::nextafter(1.0, 2.0),
       "A 0x3ff0000000000000 (1), B 0x3ff0000000000001 (1.0000000000000002), 1 ulp apart"},
      {2.0, 1.0, "A 0x4000000000000000 (2), B 0x3ff0000000000000 (1), 4503599627370496 ulps apart"},
      {-tiny, tiny,
       "A 0x8000000000000001 (-4.9406564584124654e-324), B 0x0000000000000001 (4.9406564584124654e-324), 2 ulps apart"},
      {0.0, -0.0, "A 0x0000000000000000 (0), B 0x8000000000000000 (-0), zeros of opposite signs"},
      {-huge, huge,
       "A 0xffefffffffffffff (-1.7976931348623157e+308), B 0x7fefffffffffffff (1.7976931348623157e+308), "
       "18437736874454810622 ulps apart"},
      {huge, std::numeric_limits<double>::infinity(),
       "A 0x7fefffffffffffff (1.7976931348623157e+308), B 0x7ff0000000000000 (inf)"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(row.says, twoValues("A", row.first, "B", row.second));
  }
}

}  // namespace
